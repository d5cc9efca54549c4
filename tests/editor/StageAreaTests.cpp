// The stage area: its layout, the axis switch against the setting and every open editor, the
// "Bypassed" banner across the process, the list's button, the full-screen button and its surface.

#include "editor/VeltraneEditor.h"
#include "ui/Theme.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using veltrane::test::pumpMessages;

namespace
{
// Processors of one process in a fresh home, with an editor on the first.
struct StageAreaFixture : ::testing::Test
{
    StageAreaFixture()
    {
        for (int i = 0; i < 3; ++i)
            addInstance();

        editor = std::make_unique<VeltraneEditor> (*processors[0]);
    }

    VeltraneProcessor& addInstance()
    {
        processors.push_back (std::make_unique<VeltraneProcessor>());
        return *processors.back();
    }

    StageArea& area() { return editor->body.stageArea; }

    static void setBypass (VeltraneProcessor& p, bool on) { p.setParameterValueWithGesture ("Bypass", on ? 1.0f : 0.0f); }

    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;
    std::unique_ptr<VeltraneEditor> editor;
};

using StageAreaTest = StageAreaFixture;
} // namespace

//==============================================================================
TEST_F (StageAreaTest, LaysOutTheViewSwitchButtonsAndAListAsTallAsItsRowsOrTheRoom)
{
    auto& a = area();
    ASSERT_EQ (a.getBounds().getWidth(), 906);
    ASSERT_EQ (a.getBounds().getHeight(), 466);

    EXPECT_EQ (a.view.getBounds(), juce::Rectangle<int> (2, 2, 902, 462));
    EXPECT_EQ (a.axisSwitch.getBounds(), juce::Rectangle<int> (702, 12, 190, 26));
    EXPECT_EQ (a.fullscreenButton.getBounds(), juce::Rectangle<int> (860, 422, 32, 32));
    EXPECT_EQ (a.instancesButton.getBounds(), juce::Rectangle<int> (824, 422, 32, 32));
    EXPECT_EQ (a.list.getBounds(), juce::Rectangle<int> (592, 240, 300, 174)); // three rows

    // Twelve rows would need 534 px: the list stops 16 px under the switch and scrolls.
    for (int i = 0; i < 9; ++i)
        addInstance();

    a.resized();
    EXPECT_EQ (a.list.getBounds(), juce::Rectangle<int> (592, 46, 300, 368));

    // The full-screen content keeps room below the view; a tiny area gives nothing negative.
    a.bottomInset = 60;
    a.resized();
    EXPECT_EQ (a.view.getBounds(), juce::Rectangle<int> (2, 2, 902, 402));

    a.setSize (3, 3);
    EXPECT_EQ (a.view.getBounds(), juce::Rectangle<int> (2, 2, 0, 0));
    EXPECT_EQ (a.list.getHeight(), 0);
}

TEST_F (StageAreaTest, ChildrenStackViewSwitchButtonsListAndTheListStartsHidden)
{
    auto& a = area();
    const juce::Array<juce::Component*> expected { &a.view, &a.axisSwitch, &a.instancesButton, &a.fullscreenButton, &a.list };

    ASSERT_EQ (a.getNumChildComponents(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (a.getChildComponent (i), expected[i]) << i;

    EXPECT_FALSE (a.list.isVisible());
    EXPECT_EQ (a.list.toggleButton, &a.instancesButton);
    EXPECT_EQ (a.axisSwitch.items, juce::StringArray ({ "Frequency", "Level" }));

    for (auto* button : { &a.instancesButton, &a.fullscreenButton })
    {
        EXPECT_TRUE (button->toggledAccent);
        EXPECT_FALSE (button->flashing);
        EXPECT_FLOAT_EQ (button->strokeScale, 1.6f);
        EXPECT_FALSE (button->getClickingTogglesState());
    }

    EXPECT_EQ (a.instancesButton.getName(), "Instances");
    EXPECT_EQ (a.instancesButton.iconType, cstl::ui::icons::instances);
    EXPECT_EQ (a.fullscreenButton.getName(), "Fullscreen");
    EXPECT_EQ (a.fullscreenButton.iconType, cstl::ui::icons::expand);
    EXPECT_EQ (a.fullscreenButton.getTooltip(), "Fullscreen (Ctrl+F)");
    EXPECT_TRUE (a.axisSwitch.getTooltip().startsWith ("What up and down mean on the stage."));
}

TEST_F (StageAreaTest, TheAxisSwitchWritesTheSettingAndEveryOpenEditorFollows)
{
    ui->settings.setValue ("heightIsLevel", true);
    editor->refreshUi();
    auto second = std::make_unique<VeltraneEditor> (*processors[1]);
    ASSERT_EQ (area().axisSwitch.selected, 1);
    ASSERT_EQ (second->body.stageArea.axisSwitch.selected, 1);

    // A click on "Frequency", the left half of the switch.
    auto& axis = area().axisSwitch;
    axis.mouseDown (veltrane::test::makeMouseEvent (axis, { 20.0f, 13.0f }));
    EXPECT_FALSE (ui->settings.heightIsLevel());
    pumpMessages (50);
    EXPECT_EQ (second->body.stageArea.axisSwitch.selected, 0);

    axis.onChange (1);
    EXPECT_TRUE (ui->settings.heightIsLevel());
    pumpMessages (50);
    EXPECT_EQ (second->body.stageArea.axisSwitch.selected, 1);

    // A copy built while the setting is off starts on "Frequency".
    ui->settings.setValue ("heightIsLevel", false);
    StageArea copy (*second, processors[0]->hub.getObject(), *ui, true);
    EXPECT_EQ (copy.axisSwitch.selected, 0);

    // Its refresh follows the setting like the editor's own area.
    ui->settings.setValue ("heightIsLevel", true);
    copy.refresh();
    EXPECT_EQ (copy.axisSwitch.selected, 1);
}

TEST_F (StageAreaTest, TheBannerShowsOnlyWhileEveryInstanceOfTheProcessIsBypassed)
{
    auto& view = area().view;

    const auto bannerAfter = [&] (std::initializer_list<bool> bypassed)
    {
        size_t i = 0;

        for (auto on : bypassed)
            setBypass (*processors[i++], on);

        area().refresh();
        EXPECT_EQ (view.bannerText, "Bypassed");
        return view.bannerVisible;
    };

    EXPECT_FALSE (bannerAfter ({ false, false, false }));
    EXPECT_FALSE (bannerAfter ({ true, true, false }));  // one elsewhere in the process plays
    EXPECT_FALSE (bannerAfter ({ false, true, true }));  // the own one plays
    EXPECT_TRUE (bannerAfter ({ true, true, true }));

    // One more instance, not bypassed, hides it; once it leaves it shows again.
    auto& fourth = addInstance();
    area().refresh();
    EXPECT_FALSE (view.bannerVisible);

    processors.erase (std::find_if (processors.begin(), processors.end(), [&] (auto& p) { return p.get() == &fourth; }));
    area().refresh();
    EXPECT_TRUE (view.bannerVisible);
}

TEST_F (StageAreaTest, RefreshCarriesTheTargetAndSelectionToTheStageAndTheList)
{
    auto& a = area();
    auto& own = *processors[0];
    auto& second = *processors[1];
    auto& third = *processors[2];

    // No target chosen: both show the own instance.
    EXPECT_EQ (a.view.focused, &own);
    EXPECT_EQ (a.list.target, &own);

    // A pick on the stage and a selection in the list reach the editor and come back.
    a.view.onPick (second);
    EXPECT_EQ (&editor->getTarget(), &second);
    EXPECT_EQ (a.list.target, &second);
    EXPECT_EQ (a.view.selection, juce::Array<VeltraneProcessor*> ({ &second }));

    a.list.onSelection ({ &third, &own }, own);
    EXPECT_EQ (&editor->getTarget(), &own);
    EXPECT_EQ (a.view.focused, &own);
    EXPECT_EQ (a.view.selection, juce::Array<VeltraneProcessor*> ({ &third, &own }));
    EXPECT_EQ (a.list.selection, a.view.selection);

    a.list.onPick (third);
    a.view.onSelection ({ &own, &second }, second);
    EXPECT_EQ (a.list.selection, juce::Array<VeltraneProcessor*> ({ &own, &second }));
    EXPECT_EQ (a.list.target, &second);
}

TEST_F (StageAreaTest, TheInstancesButtonOpensTheListOnTheTargetAndClosesIt)
{
    auto& a = area();
    editor->selectTarget (*processors[2]);
    a.list.target = nullptr;

    a.instancesButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (a.list.isVisible());
    EXPECT_EQ (a.list.target, processors[2].get());
    EXPECT_EQ (a.getIndexOfChildComponent (&a.list), a.getNumChildComponents() - 1);

    // The list treats presses on its toggle button as its own, so the button closes it.
    a.instancesButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (a.list.isVisible());

    // Escape in the editor hides it too.
    a.instancesButton.triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (a.list.isVisible());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (a.list.isVisible());
}

TEST_F (StageAreaTest, TheFullscreenButtonPostsItsToggleAndNothingRunsOnceTheEditorHasGone)
{
    // The toggle may destroy the button being clicked: it runs later, from the queue.
    area().fullscreenButton.triggerClick();
    editor.reset();
    pumpMessages (50);

    StageAreaFixture::editor = std::make_unique<VeltraneEditor> (*processors[0]);
    StageArea copy (*editor, processors[0]->hub.getObject(), *ui, true);
    EXPECT_EQ (copy.fullscreenButton.iconType, cstl::ui::icons::collapse);
    EXPECT_EQ (copy.fullscreenButton.getTooltip(), "Leave fullscreen (Esc)");
    copy.fullscreenButton.triggerClick();
    pumpMessages (50);
    EXPECT_NE (editor->fullscreenWindow, nullptr);

    area().fullscreenButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (editor->fullscreenWindow, nullptr);
}

// Menus need real windows: the list of the full-screen copy opens its menu on the main stage.
TEST_F (StageAreaTest, TheListOfTheFullscreenCopyOpensTheMenuOfTheMainStage)
{
    VELTRANE_RUN_UNDER_X();

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return editor->isShowing(); }, 3000));
    area().view.rebuildVisuals();

    StageArea copy (*editor, processors[0]->hub.getObject(), *ui, true);
    ASSERT_TRUE (copy.list.onContextMenu != nullptr);
    copy.list.onContextMenu (*processors[2], {});
    EXPECT_TRUE (veltrane::test::pumpUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000))
        << "no menu opened";

    editor->removeFromDesktop();
}

TEST_F (StageAreaTest, ItsSurfaceDrawnFromAnImageIsTheSurfaceTheFrameworkDraws)
{
    // Drawn again under the stage's edges with every frame, through the editor's scale and at
    // a fraction of a pixel, into the window images of Win32 and X11.
    const auto bounds = area().getLocalBounds();

    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        for (const auto scale : { 1.0f, 1.07956f, 2.15913f })
        {
            const auto transform = juce::AffineTransform::scale (scale).translated (3.4f, 1.7f);
            const auto size = bounds.toFloat().transformedBy (transform).getSmallestIntegerContainer().expanded (2);
            const auto paintWith = [&] (const std::function<void (juce::Graphics&)>& draw)
            {
                juce::Image image (format, size.getRight(), size.getBottom(), true, juce::SoftwareImageType());
                juce::Graphics g (image);
                g.addTransform (transform);
                draw (g);
                return image;
            };

            const auto viaImage = paintWith ([this] (juce::Graphics& g) { area().paint (g); });
            const auto direct = paintWith ([&bounds] (juce::Graphics& g)
            {
                cstl::ui::fillSurface (g, bounds.toFloat(), StageArea::cornerRadius, cstl::ui::colours::backgroundDeep);
            });

            EXPECT_EQ (veltrane::test::countDifferentPixels (viaImage, direct, 2), 0) << scale << (format == juce::Image::RGB ? " RGB" : " ARGB");
            EXPECT_GT (veltrane::test::countDifferentPixels (viaImage, juce::Image (format, size.getRight(), size.getBottom(), true)), 1000);
        }
    }
}
