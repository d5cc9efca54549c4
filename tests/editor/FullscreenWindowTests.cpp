// The full-screen window: its bounds on the display, the layout of the stage and the floating
// card at each scale, hiding the card, the animated scale with its vertical-blank attachment,
// the stored scale, Escape and the other keys, and what it follows of the editor. Real windows
// on a private Xvfb where the framework's windows, focus, input and vertical blanks matter.

#include "editor/FullscreenWindow.h"
#include "EditorTestKit.h"
#include "EditorWindowKit.h"

#include "editor/VeltraneEditor.h"
#include "support/FakeInput.h"
#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <cmath>

using veltrane::test::pumpMessages;
using veltrane::test::pumpUntil;
using veltrane::test::FakeInput;
using veltrane::test::clickOn;
using veltrane::test::typeAndWait;

namespace
{
// The private X server's screen, unlike the 1600 x 900 fallback.
const juce::Rectangle<int> display { 0, 0, 1280, 800 };

// Two instances of one process in a fresh home, an editor on the first.
struct FullscreenFixture : ::testing::Test
{
    FullscreenFixture()
    {
        for (int i = 0; i < 2; ++i)
            processors.push_back (std::make_unique<VeltraneProcessor>());
    }

    VeltraneEditor& openEditor()
    {
        editor = std::make_unique<VeltraneEditor> (own());
        return *editor;
    }

    // The editor (opened when there is none) and its full-screen window, opened.
    FullscreenWindow& openWindow()
    {
        if (editor == nullptr)
            openEditor();

        if (editor->fullscreenWindow == nullptr)
            editor->toggleFullscreen();

        return *editor->fullscreenWindow;
    }

    FullscreenWindow::Content& content() { return editor->fullscreenWindow->content; }

    // On the X server the window is mapped and activated a little later; the content then
    // holds the keyboard focus.
    bool waitUntilActive()
    {
        return pumpUntil ([&] { return content().hasKeyboardFocus (false) && content().getPeer()->isFocused(); });
    }
    bool windowOpen() const { return editor != nullptr && editor->fullscreenWindow != nullptr; }

    VeltraneProcessor& own() { return *processors[0]; }
    VeltraneProcessor& other() { return *processors[1]; }
    cstl::AppSettings& settings() { return ui->settings; }
    double storedScale() { return settings().props.getDoubleValue ("fullscreenPanelScale", -1.0); }

    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;
    std::unique_ptr<VeltraneEditor> editor;
};

// The content's layout at a scale, in a window of w x h, with the card shown.
void expectLayoutAt (FullscreenWindow::Content& c, float scale, int w, int h)
{
    const auto cardHeight = scale * 196.0f;
    const auto inset = (int) std::round (cardHeight) + 10;

    EXPECT_FLOAT_EQ (c.panelScale, scale);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, w, h));
    EXPECT_EQ (c.area.getBounds(), juce::Rectangle<int> (0, 0, w, h));
    EXPECT_EQ (c.area.bottomInset, inset);
    EXPECT_EQ (c.area.view.getBounds(), juce::Rectangle<int> (2, 2, w - 4, h - 4 - inset));

    // Centred, its bottom 24 px above the window's bottom.
    EXPECT_EQ (c.floating.getBounds(), juce::Rectangle<int> (0, 0, 1000, 196));
    const auto expected = juce::AffineTransform::scale (scale).translated ((float) w * 0.5f - scale * 500.0f,
                                                                           (float) h - cardHeight - 24.0f);
    const auto actual = c.floating.getTransform();

    for (const auto& [a, e] : { std::pair (actual.mat00, expected.mat00), std::pair (actual.mat11, expected.mat11),
                                std::pair (actual.mat02, expected.mat02), std::pair (actual.mat12, expected.mat12),
                                std::pair (actual.mat01, 0.0f), std::pair (actual.mat10, 0.0f) })
        EXPECT_NEAR (a, e, 1e-3f);

    EXPECT_EQ (c.showButton.getBounds(), juce::Rectangle<int> ((w - 150) / 2, h - 52, 150, 30));
}

using FullscreenHeadless = FullscreenFixture;
using FullscreenOnX = FullscreenFixture;
} // namespace

//==============================================================================
// Without a display.
TEST_F (FullscreenHeadless, OpensAt1600By900WithTheStoredScaleClamped)
{
    ASSERT_FALSE (veltrane::test::haveDisplay());

    struct Row { const char* stored; float scale; };

    // 0 would leave the card no size and NaN would break the layout: both are mended.
    const Row rows[] = {
        { nullptr, 1.0f }, { "1.3", 1.3f }, { "0.7", 0.7f }, { "1.6", 1.6f }, { "0.5", 0.7f }, { "0", 0.7f },
        { "-2", 0.7f },    { "2.5", 1.6f }, { "nan", 1.0f }, { "inf", 1.0f }, { "-inf", 1.0f }, { "junk", 0.7f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored != nullptr ? row.stored : "absent");

        if (row.stored != nullptr)
            settings().setValue ("fullscreenPanelScale", row.stored);
        else
            settings().props.removeValue ("fullscreenPanelScale");

        auto& window = openWindow();
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 1600, 900));
        EXPECT_EQ (content().targetScale, row.scale);
        EXPECT_EQ (content().vblank, nullptr);
        expectLayoutAt (content(), row.scale, 1600, 900);

        // Closing writes the value in use, so a mended one replaces the bad one for good.
        editor->toggleFullscreen();
        EXPECT_FALSE (windowOpen());
        EXPECT_NEAR (storedScale(), row.scale, 1e-6);
    }
}

TEST_F (FullscreenHeadless, FollowsTheEditorsTargetSelectionAndLeavingInstances)
{
    auto& e = openEditor();
    e.setSelection ({ &own(), &other() }, other());
    openWindow();

    // Opened on the editor's target and selection, and kept in step with them.
    EXPECT_EQ (content().controls->target, &other());
    EXPECT_EQ (content().controls->selection, e.selection);
    EXPECT_EQ (content().area.view.focused, &other());
    EXPECT_EQ (content().area.view.selection, e.selection);

    e.selectTarget (own());
    EXPECT_EQ (content().controls->target, &own());
    EXPECT_EQ (content().controls->selection, juce::Array<VeltraneProcessor*> { &own() });

    // An instance that leaves, the target itself, is dropped at once and the own one takes over.
    e.setSelection ({ &own(), &other() }, other());
    processors[1].reset();
    EXPECT_EQ (content().controls->target, &own());
    EXPECT_EQ (content().controls->selection, juce::Array<VeltraneProcessor*> { &own() });
    EXPECT_EQ (content().area.view.selection, juce::Array<VeltraneProcessor*> { &own() });

    // The gain-match switch of the full-screen panel acts through the editor.
    content().controls->onGainMatch (true);
    EXPECT_GT (raw (own(), "gainMatch"), 0.5f);

    // The operating system's close command leaves it open; the host closing the editor does not.
    e.fullscreenWindow->closeButtonPressed();
    EXPECT_TRUE (windowOpen());
    juce::Component::SafePointer<juce::Component> window (e.fullscreenWindow.get());
    editor.reset();
    EXPECT_EQ (window, nullptr);
}

TEST_F (FullscreenHeadless, TheCardsButtonsAndToolTips)
{
    settings().setValue ("tooltips", true);
    openWindow();
    auto& card = content().floating;

    // Read from the left: Smaller, Larger, a gap, Hide; the panel under the header band.
    EXPECT_EQ (card.smaller.getBounds(), juce::Rectangle<int> (904, 12, 24, 22));
    EXPECT_EQ (card.larger.getBounds(), juce::Rectangle<int> (928, 12, 24, 22));
    EXPECT_EQ (card.hide.getBounds(), juce::Rectangle<int> (958, 12, 24, 22));
    EXPECT_EQ (card.controls.getBounds(), juce::Rectangle<int> (6, 32, 988, 158));
    EXPECT_FALSE (card.controls.paintsBackground);

    struct Row { cstl::ui::IconButton* button; const char* name; int icon; const char* tooltip; };
    const Row rows[] = { { &card.smaller, "Smaller", 17, "Smaller controls" },
                         { &card.larger, "Larger", 16, "Larger controls" },
                         { &card.hide, "Hide", 13, "Hide the controls" } };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.button->getName(), row.name);
        EXPECT_EQ (row.button->iconType, row.icon);
        EXPECT_EQ (row.button->getTooltip(), row.tooltip);
        EXPECT_TRUE (row.button->isVisible());
    }

    EXPECT_EQ (content().showButton.getButtonText(), "Show controls");
    EXPECT_EQ (content().showButton.getTooltip(), "Show the controls");
    EXPECT_FALSE (content().showButton.isVisible());
    EXPECT_TRUE (content().area.inFullscreen);
    EXPECT_EQ (&content().floating.controls.getLookAndFeel(), &content().lookAndFeel);

    ASSERT_NE (content().tooltipWindow, nullptr);
    EXPECT_EQ (content().tooltipWindow->getParentComponent(), &content());

    // A narrow card cuts the buttons to what is left, from the right.
    card.setSize (60, 40);
    EXPECT_EQ (card.hide.getBounds(), juce::Rectangle<int> (18, 12, 24, 16));
    EXPECT_EQ (card.larger.getWidth(), 0);
    EXPECT_EQ (card.smaller.getWidth(), 0);
    EXPECT_EQ (card.controls.getBounds(), juce::Rectangle<int> (6, 26, 48, 8)); // the band takes the whole height

    editor->toggleFullscreen();
    settings().setValue ("tooltips", false);
    openWindow();
    EXPECT_EQ (content().tooltipWindow, nullptr);
}

//==============================================================================
// Real windows on a private X server.
TEST_F (FullscreenOnX, CoversTheDisplayWithTheStageAndTheCardAtScaleOne)
{
    VELTRANE_RUN_UNDER_X();

    auto& window = openWindow();
    EXPECT_EQ (window.getBounds(), display);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_EQ (window.getTitleBarHeight(), 0);
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getName(), "Veltrane");
    EXPECT_EQ (window.getContentComponent(), &content());

    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_EQ (window.getPeer()->getBounds(), display);
    EXPECT_TRUE (waitUntilActive());

    expectLayoutAt (content(), 1.0f, display.getWidth(), display.getHeight());
    EXPECT_EQ (content().floating.getBoundsInParent(), juce::Rectangle<int> (140, 580, 1000, 196));
}

TEST_F (FullscreenOnX, HidingTheCardGivesTheStageTheWholeHeightAndShowBringsItBack)
{
    VELTRANE_RUN_UNDER_X();

    openWindow();
    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    ASSERT_TRUE (waitUntilActive());

    ASSERT_TRUE (clickOn (input, content().floating.hide));
    ASSERT_TRUE (pumpUntil ([&] { return ! content().floating.isVisible(); }));
    EXPECT_TRUE (content().showButton.isVisible());
    EXPECT_EQ (content().area.bottomInset, 0);
    EXPECT_EQ (content().area.view.getBounds(), juce::Rectangle<int> (2, 2, 1276, 796));

    ASSERT_TRUE (clickOn (input, content().showButton));
    ASSERT_TRUE (pumpUntil ([&] { return content().floating.isVisible(); }));
    EXPECT_FALSE (content().showButton.isVisible());
    expectLayoutAt (content(), 1.0f, display.getWidth(), display.getHeight());

    // A new window always starts with the card shown.
    content().setControlsVisible (false);
    editor->toggleFullscreen();
    openWindow();
    EXPECT_TRUE (content().floating.isVisible());
}

TEST_F (FullscreenOnX, TwoLargerClicksSettleAt1Point2AndTheNextWindowOpensThereWithoutAnimation)
{
    VELTRANE_RUN_UNDER_X();

    openWindow();
    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    ASSERT_TRUE (waitUntilActive());

    // Each click eases the card frame by frame to its new scale, then lets the attachment go.
    for (const auto expected : { 1.1f, 1.2f })
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (clickOn (input, content().floating.larger)); // the button moves as the card grows
        ASSERT_TRUE (pumpUntil ([&] { return content().vblank != nullptr; }));
        EXPECT_NEAR (content().targetScale, expected, 1e-5f);
        ASSERT_TRUE (pumpUntil ([&] { return content().vblank == nullptr; }));
        EXPECT_EQ (content().panelScale, content().targetScale);
    }

    expectLayoutAt (content(), content().targetScale, display.getWidth(), display.getHeight());
    EXPECT_EQ (content().area.bottomInset, 245); // 235.2 rounded, and the gap

    editor->toggleFullscreen();
    EXPECT_NEAR (storedScale(), 1.2, 1e-5);

    openWindow();
    EXPECT_NEAR (content().panelScale, 1.2f, 1e-5f);
    EXPECT_EQ (content().vblank, nullptr);
    expectLayoutAt (content(), content().panelScale, display.getWidth(), display.getHeight());
}

TEST_F (FullscreenOnX, TheScaleStaysBetween0Point7And1Point6)
{
    VELTRANE_RUN_UNDER_X_ON ("1920x1080x24"); // room for the card at 1.6

    struct Row { double stored; bool larger; int clicks; float settles; };
    const Row rows[] = { { 0.7, false, 1, 0.7f }, { 1.6, true, 1, 1.6f }, { 1.0, true, 10, 1.6f }, { 1.0, false, 10, 0.7f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.stored) + (row.larger ? " larger x" : " smaller x") + juce::String (row.clicks));
        settings().setValue ("fullscreenPanelScale", row.stored);
        openWindow();
        auto& button = row.larger ? content().floating.larger : content().floating.smaller;

        // Quick clicks during the animation keep its one attachment.
        button.onClick();
        auto* attachment = content().vblank.get();

        for (int i = 1; i < row.clicks; ++i)
        {
            button.onClick();
            EXPECT_EQ (content().vblank.get(), attachment);
        }

        EXPECT_EQ (content().targetScale, row.settles);
        ASSERT_TRUE (pumpUntil ([&] { return content().vblank == nullptr; }));
        EXPECT_EQ (content().panelScale, row.settles);
        editor->toggleFullscreen();
    }
}

TEST_F (FullscreenOnX, ClosingDuringTheAnimationStoresTheTargetNotTheScaleOnScreen)
{
    VELTRANE_RUN_UNDER_X();

    openWindow();
    content().floating.larger.onClick();
    content().floating.larger.onClick();
    ASSERT_TRUE (pumpUntil ([&] { return content().panelScale > 1.0f; }));
    EXPECT_LT (content().panelScale, 1.19f);

    editor->toggleFullscreen();
    EXPECT_NEAR (storedScale(), 1.2, 1e-5);
    pumpMessages (100); // the attachment went with the window: nothing is left to run
}

TEST_F (FullscreenOnX, EscapeLeavesFromTheMessageQueueAlsoWhenTheHostClosesTheEditorFirst)
{
    VELTRANE_RUN_UNDER_X();

    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // The window outlives its key handler and goes on the next message.
    openWindow();
    EXPECT_TRUE (content().keyPressed (escape));
    EXPECT_TRUE (windowOpen());
    pumpMessages (50);
    EXPECT_FALSE (windowOpen());

    // A second press before the first has run leaves full screen once, not in and out again.
    openWindow();
    EXPECT_TRUE (content().keyPressed (escape));
    EXPECT_TRUE (content().keyPressed (escape));
    pumpMessages (50);
    EXPECT_FALSE (windowOpen());

    // A real Escape, delivered by the framework to the focused window.
    openWindow();
    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    ASSERT_TRUE (waitUntilActive());
    input.typeKey (FakeInput::escapeKey);
    EXPECT_TRUE (pumpUntil ([&] { return ! windowOpen(); }));

    // The host closes the editor, and the window with it, before the posted call runs.
    openWindow();
    EXPECT_TRUE (content().keyPressed (escape));
    editor.reset();
    pumpMessages (50);

    // Escape from the editor itself leaves full screen when nothing in the editor is open.
    openWindow();
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_FALSE (windowOpen());
}

TEST_F (FullscreenOnX, OtherKeysReachTheEditorsShortcuts)
{
    VELTRANE_RUN_UNDER_X();

    openWindow();
    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    ASSERT_TRUE (waitUntilActive());

    input.typeKey ('b', { FakeInput::controlKey });
    EXPECT_TRUE (pumpUntil ([&] { return raw (own(), "Bypass") > 0.5f; }));

    const auto gainMatch = raw (own(), "gainMatch") > 0.5f;
    input.typeKey ('g', { FakeInput::controlKey });
    EXPECT_TRUE (pumpUntil ([&] { return (raw (own(), "gainMatch") > 0.5f) != gainMatch; }));

    const auto tooltips = settings().tooltips();
    input.typeKey ('h', { FakeInput::controlKey });
    EXPECT_TRUE (pumpUntil ([&] { return settings().tooltips() != tooltips; }));

    // Escape with a modifier is the editor's too: nothing there to close, so not used.
    EXPECT_FALSE (content().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    input.typeKey (FakeInput::escapeKey, { FakeInput::shiftKey });
    pumpMessages (400); // past the key's release
    EXPECT_TRUE (windowOpen());

    // Ctrl+F leaves full screen as Escape does, after the key handler has returned.
    EXPECT_TRUE (content().keyPressed (juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (windowOpen());
    pumpMessages (50);
    EXPECT_FALSE (windowOpen());

    openWindow();
    ASSERT_TRUE (waitUntilActive());
    input.typeKey ('f', { FakeInput::controlKey });
    EXPECT_TRUE (pumpUntil ([&] { return ! windowOpen(); }));
}

TEST_F (FullscreenOnX, LeavingGivesTheKeysBackToTheEditorsStage)
{
    VELTRANE_RUN_UNDER_X();

    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    settings().setValue ("bypassAllMode", false);
    ASSERT_TRUE (veltrane::test::showWithKeys (openEditor()));
    auto& stage = editor->body.stageArea.view;

    struct Row { const char* name; std::function<void()> leave; };
    const Row rows[] = {
        { "Escape", [&] { input.typeKey (FakeInput::escapeKey); } },
        { "Ctrl+F", [&] { input.typeKey ('f', { FakeInput::controlKey }); } },
        { "its Leave fullscreen button", [&] { ASSERT_TRUE (clickOn (input, content().area.fullscreenButton)); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        // In with the editor's own shortcut.
        typeAndWait (input, 'f', { FakeInput::controlKey });
        ASSERT_TRUE (windowOpen());
        ASSERT_TRUE (waitUntilActive());

        row.leave();
        ASSERT_TRUE (pumpUntil ([&] { return ! windowOpen(); }, 2000));
        pumpMessages (100);

        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &stage);
        veltrane::test::expectKeysForTheShortcutsAndTheStage (input, own());
    }
}

// A display 1024 px wide has room for the 1000-px card up to a scale of 1.024.
TEST_F (FullscreenOnX, OnANarrowDisplayTheCardKeepsToTheScreenAndTheStoredScaleStaysTheUsers)
{
    VELTRANE_RUN_UNDER_X_ON ("1024x600x24");

    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    const juce::Rectangle<int> screen (0, 0, 1024, 600);
    const auto widest = 1.024f;

    const auto expectOnScreen = [&]
    {
        auto& card = content().floating;

        for (auto* c : std::initializer_list<juce::Component*> { &card, &card.smaller, &card.larger, &card.hide })
            EXPECT_TRUE (screen.contains (c->getScreenBounds())) << c->getName() << " at " << c->getScreenBounds().toString();
    };

    struct Row { double stored; bool larger; int clicks; float shown; double storedAfter; };
    const Row rows[] = {
        { 1.6, true, 1, widest, 1.6 },           // "+" has no room: the user's 1.6 stays
        { 1.6, false, 1, widest - 0.1f, widest - 0.1 }, // "-" shrinks what is shown
        { 1.0, true, 2, widest, 1.1 },           // one step asked for; the second finds no room
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.stored) + (row.larger ? " larger x" : " smaller x") + juce::String (row.clicks));
        settings().setValue ("fullscreenPanelScale", row.stored);
        openWindow();
        ASSERT_EQ (editor->fullscreenWindow->getBounds(), screen);
        ASSERT_TRUE (waitUntilActive());

        EXPECT_NEAR (content().panelScale, juce::jmin ((float) row.stored, widest), 1e-4f);
        EXPECT_EQ (content().vblank, nullptr);
        expectOnScreen();

        auto& button = row.larger ? content().floating.larger : content().floating.smaller;

        for (int i = 0; i < row.clicks; ++i)
        {
            ASSERT_TRUE (clickOn (input, button));
            pumpMessages (50);
            ASSERT_TRUE (pumpUntil ([&] { return content().vblank == nullptr; }, 3000));
        }

        EXPECT_NEAR (content().panelScale, row.shown, 1e-4f);
        expectOnScreen();

        // Hide and Show controls are in reach too.
        ASSERT_TRUE (clickOn (input, content().floating.hide));
        ASSERT_TRUE (pumpUntil ([&] { return ! content().floating.isVisible(); }, 2000));
        EXPECT_TRUE (screen.contains (content().showButton.getScreenBounds()));
        ASSERT_TRUE (clickOn (input, content().showButton));
        ASSERT_TRUE (pumpUntil ([&] { return content().floating.isVisible(); }, 2000));

        input.typeKey (FakeInput::escapeKey);
        ASSERT_TRUE (pumpUntil ([&] { return ! windowOpen(); }, 2000));
        EXPECT_NEAR (storedScale(), row.storedAfter, 1e-5);
        pumpMessages (300); // past the key's release
    }
}
