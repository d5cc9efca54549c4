// The editor window: its size factor against the display, the body's transform, saving the
// factor, the keyboard shortcuts, the header's actions on every instance of the process,
// the poll, the target's bookkeeping and what it registers with the hub; and, in a real
// window, where the keyboard goes after clicks and after the overlays close.

#include "editor/VeltraneEditor.h"
#include "EditorTestKit.h"
#include "EditorWindowKit.h"
#include "WindowPixels.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <cmath>

using veltrane::test::pumpMessages;
using veltrane::test::pumpUntil;

namespace
{
// The parameter state writes its tree lazily: an undo step exists only once it has.
constexpr int treeFlushMs = 600;

// Three instances of one process in a fresh home, an editor on the first once asked for.
struct EditorFixture : ::testing::Test
{
    // The first instance is the editor's own; the other two show what reaches the rest of the
    // process.
    EditorFixture()
    {
        for (int i = 0; i < 3; ++i)
            processors.push_back (std::make_unique<VeltraneProcessor>());
    }

    // The new editor is built before the assignment destroys a previous one, so a test that opens
    // repeatedly resets the old one first if the two must not overlap.
    VeltraneEditor& open()
    {
        editor = std::make_unique<VeltraneEditor> (own());
        return *editor;
    }

    VeltraneProcessor& own() { return *processors[0]; }
    VeltraneProcessor& other (size_t i) { return *processors[i]; }
    cstl::AppSettings& settings() { return ui->settings; }
    InstanceHub& hub() { return own().hub.getObject(); }

    // Calls the handler directly, without a window or focus. The result says whether the editor
    // used the key; false leaves it to the stage.
    bool press (int keyCode, int modifiers = 0)
    {
        return editor->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
    }

    // A change of its own undo step on an instance, written into its tree.
    static void step (VeltraneProcessor& p, const char* id, float value)
    {
        // Without a new transaction the change could join the one before it, and a single undo
        // would take back both.
        p.undoManager.beginNewTransaction();
        p.setParameterValueWithGesture (id, value);
        pumpMessages (treeFlushMs);
    }

    // The order of these members is the order of life: the home outlasts the settings and the
    // processors, and the editor, declared last, is destroyed before the processors it refers to.
    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;
    std::unique_ptr<VeltraneEditor> editor;
};

using Editor = EditorFixture;
} // namespace

//==============================================================================
TEST_F (Editor, OpensAtTheStoredFactorClampedWithoutADisplay)
{
    // A null stored value means that the key is absent, which is different from an unreadable text
    // such as "junk": the first opens at 1.0, the second at the smallest factor.
    struct Row { const char* stored; float scale; int width, height; };

    // A non-finite factor would open a window of no size: it counts as the default.
    const Row rows[] = {
        { nullptr, 1.0f, 1004, 756 }, { "1.6", 1.6f, 1607, 1210 }, { "3", 2.0f, 2009, 1512 },
        { "0.3", 0.6f, 603, 454 },    { "nan", 1.0f, 1004, 756 },  { "inf", 1.0f, 1004, 756 },
        { "-inf", 1.0f, 1004, 756 },  { "junk", 0.6f, 603, 454 },
    };

    // With a display the largest factor would depend on its height, and the 2.0 expected below
    // would not be certain.
    ASSERT_FALSE (veltrane::test::haveDisplay());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored != nullptr ? row.stored : "absent");

        if (row.stored != nullptr)
            settings().setValue ("uiScale", row.stored);
        else
            settings().props.removeValue ("uiScale");

        auto& e = open();
        // Whole pixels shift the factor a little: a window 1004 wide gives 1004 / 930 / 1.08,
        // about 0.9996, where 1.0 was asked for.
        EXPECT_NEAR (e.uiScale, row.scale, 2e-3f); // as the rounded window gives it
        // At factor 1 the window is the 930 by 700 body times 1.08, that is 1004.4 by 756. A
        // stored 1.6 gives 1607.04 by 1209.6, rounded to 1607 by 1210.
        EXPECT_EQ (e.getWidth(), row.width);
        EXPECT_EQ (e.getHeight(), row.height);
        EXPECT_EQ (e.maxScale, 2.0f);
        // Closing writes the factor, so it happens here, before the next row stores its own value.
        editor.reset();
    }
}

TEST_F (Editor, ConstrainerKeepsTheBodysAspectBetweenTheSmallestAndLargestWindow)
{
    auto& e = open();
    EXPECT_EQ (e.getConstrainer(), &e.constrainer);
    EXPECT_DOUBLE_EQ (e.constrainer.getFixedAspectRatio(), 930.0 / 700.0);
    // The limits are the windows of factors 0.6 and 2.0: 602.64 by 453.6 and 2008.8 by 1512,
    // rounded to whole pixels.
    EXPECT_EQ (e.constrainer.getMinimumWidth(), 603);
    EXPECT_EQ (e.constrainer.getMinimumHeight(), 454);
    EXPECT_EQ (e.constrainer.getMaximumWidth(), 2009);
    EXPECT_EQ (e.constrainer.getMaximumHeight(), 1512);
    EXPECT_TRUE (e.isResizable());

    // The factor outside its range is brought back into it.
    e.setScale (5.0f);
    EXPECT_EQ (e.getWidth(), 2009);
    e.setScale (0.1f);
    EXPECT_EQ (e.getWidth(), 603);
    // Every comparison with a NaN is false, so a clamp can't be relied on to bring it into range;
    // it has to be caught and replaced by the default factor.
    e.setScale (std::nanf (""));
    EXPECT_EQ (e.getWidth(), 1004);
}

TEST_F (Editor, BodyIsScaledToFitAndCentredInTheSpareRoom)
{
    struct Row { int width, height; float dx, dy; };

    // The spare room is halved and cut to whole pixels. At 1200 by 756 the body is about 1004.4
    // wide, which leaves 195.6 and a shift of 97. At 1004 by 900 it is about 755.7 high, which
    // leaves 144.3 and a shift of 72.
    const Row rows[] = {
        { 1004, 756, 0, 0 },    // the body's own aspect
        { 1200, 756, 97, 0 },   // wider: centred across
        { 1004, 900, 0, 72 },   // taller: centred down
        { 603, 454, 0, 0 },
        { 2009, 1512, 0, 0 },
    };

    auto& e = open();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height));
        e.setSize (row.width, row.height);

        // The smaller ratio makes both sides fit. The factor just under one keeps floating-point
        // rounding from pushing the far edge beyond the window.
        const auto c = juce::jmin (row.height / 700.0f, row.width / 930.0f) * 0.99999f;
        const auto t = e.body.getTransform();
        // The body keeps its layout of 930 by 700 at every window size; only its transform
        // changes.
        EXPECT_EQ (e.body.getBounds(), juce::Rectangle<int> (0, 0, 930, 700));
        EXPECT_NEAR (t.mat00, c, 1e-6f);
        EXPECT_NEAR (t.mat11, c, 1e-6f);
        EXPECT_FLOAT_EQ (t.mat02, row.dx);
        EXPECT_FLOAT_EQ (t.mat12, row.dy);
        // The body's scale and the size factor differ by 1.08: factor 1 shows the body at 1.08
        // times its layout size.
        EXPECT_NEAR (e.uiScale, c / 1.08f, 1e-6f);
        // Above one only while the body is shrunk: at 603 by 454, c is about 0.648 and this is
        // about 1.54. From c = 1 upwards it stays at 1.
        EXPECT_NEAR (e.lnf.scale, juce::jmax (1.0f, 1.0f / c), 1e-5f);

        // Never spills out of the window.
        const auto shown = e.body.getBounds().toFloat().transformedBy (t);
        EXPECT_LE (shown.getRight(), (float) row.width);
        EXPECT_LE (shown.getBottom(), (float) row.height);
    }

    // These bounds are in the body's own coordinates. As children of the body, the sheet and the
    // toast are scaled along with it and need no layout per window size.
    EXPECT_EQ (e.settingsSheet.getBounds(), juce::Rectangle<int> (0, 0, 930, 700));
    EXPECT_EQ (e.toast.getBounds(), juce::Rectangle<int> (0, 480, 930, 36));
    EXPECT_EQ (e.settingsSheet.getParentComponent(), &e.body);
    EXPECT_EQ (e.toast.getParentComponent(), &e.body);
}

TEST_F (Editor, EveryPixelOfTheWindowIsPaintedAtEveryHostSize)
{
    // A window clears what it repaints first: painted over black and over white, a pixel the
    // editor leaves even partly uncovered, as where the scaled body ends inside a pixel, differs.
    // So it may tell the framework it is opaque, and what holds it paints nothing beneath.
    auto& e = open();
    EXPECT_TRUE (e.isOpaque());

    for (const auto factor : { 0.8f, 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (factor);
        const auto size = VeltraneEditor::windowSizeFor (factor);
        e.setSize (size.x, size.y);

        // Paints the whole editor into an image the size of the window, already filled with one
        // colour. Whatever of that colour survives is a place the editor did not cover.
        const auto paintOver = [&e] (juce::Colour cleared)
        {
            juce::Image window (new veltrane::test::WindowPixels (e.getWidth(), e.getHeight()));
            juce::Graphics g (window);
            g.fillAll (cleared);
            e.paintEntireComponent (g, true);
            return window;
        };

        // In a window of 1004 by 756 the body ends at about 755.7, so its last row covers the
        // pixels only in part. Without paint beneath it, black and white would show through
        // differently there.
        EXPECT_EQ (veltrane::test::countDifferentPixels (paintOver (juce::Colours::black), paintOver (juce::Colours::white), 1), 0);
    }
}

TEST_F (Editor, FactorIsWrittenOnceAfterAResizeSettlesAndAtOnceOnClose)
{
    auto& e = open();
    // Without this wait the write for the opening size would still be due and could be taken for
    // the one tested below.
    pumpMessages (600); // the opening size itself settles and is written
    const auto opened = settings().props.getValue ("uiScale");
    ASSERT_NEAR (opened.getDoubleValue(), 1.0, 1e-3);

    // 1255 by 945 is a factor of about 1.25, far enough from the opening one for the stored text
    // to differ.
    e.setSize (1255, 945);
    // Shorter than the delay before a write, so the old value must still be there.
    pumpMessages (300);
    EXPECT_EQ (settings().props.getValue ("uiScale"), opened) << "written before the resize settled";

    ASSERT_TRUE (pumpUntil ([&] { return settings().props.getValue ("uiScale") != opened; }, 1000));
    EXPECT_NEAR (settings().props.getDoubleValue ("uiScale"), e.uiScale, 1e-6);

    // Written once: a value put there afterwards stays.
    settings().setValue ("uiScale", "marker");
    // Longer than that delay, so a repeated write would have replaced the marker by now.
    pumpMessages (600);
    EXPECT_EQ (settings().props.getValue ("uiScale"), "marker");

    // A resize that closes before it settles is written by the close.
    e.setSize (803, 605);
    // Read before the editor is destroyed; the stored value is compared with it afterwards.
    const auto last = e.uiScale;
    editor.reset();
    EXPECT_NEAR (settings().props.getDoubleValue ("uiScale"), last, 1e-6);
}

//==============================================================================
TEST_F (Editor, KeysActInTheirOrderAndTheRestGoToTheStage)
{
    using M = juce::ModifierKeys;
    auto& e = open();
    // The bypass rows below start from this mode being off, and their expected values build on it.
    settings().setValue ("bypassAllMode", false);

    // Escape closes one overlay at a time: the browser first, then the sheet.
    EXPECT_FALSE (press (juce::KeyPress::escapeKey));
    e.toggleSettings();
    // Both overlays are open now, so the next two presses show which one goes first. The browser
    // gets empty arguments, as only its visibility matters here.
    e.presetBrowser.open (e.body, e.body.presetField.getBounds(), {}, {}, {});
    ASSERT_TRUE (e.presetBrowser.isVisible());
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (e.presetBrowser.isVisible());
    EXPECT_TRUE (e.settingsSheet.isVisible());
    EXPECT_FALSE (press (juce::KeyPress::escapeKey, M::shiftModifier)) << "Escape with a modifier goes to the stage";
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (e.settingsSheet.isVisible());
    EXPECT_FALSE (press (juce::KeyPress::escapeKey));

    // Alt decides before Ctrl: Ctrl+Alt+B toggles the all-mode and bypasses nothing.
    struct Row { int key; int mods; bool allMode; float ownBypass; };
    // The rows build on each other. Alt+B turns the all-mode on and Ctrl+Alt+B turns it off again,
    // both leaving the bypass at 0; then Ctrl+B sets the bypass and a second one clears it. Small
    // and capital letters are mixed because both must work.
    const Row bypassRows[] = {
        { 'b', M::altModifier, true, 0.0f },
        { 'B', M::altModifier | M::ctrlModifier, false, 0.0f },
        { 'B', M::ctrlModifier, false, 1.0f },
        { 'b', M::ctrlModifier, false, 0.0f },
    };

    for (const auto& row : bypassRows)
    {
        EXPECT_TRUE (press (row.key, row.mods));
        EXPECT_EQ (settings().bypassAllMode(), row.allMode);
        EXPECT_EQ (raw (own(), "Bypass"), row.ownBypass);
    }

    // The toggles below are only meaningful from a known start: on by default, then off, then on
    // again.
    ASSERT_EQ (raw (own(), "gainMatch"), 1.0f);
    EXPECT_TRUE (press ('G', M::ctrlModifier));
    EXPECT_EQ (raw (own(), "gainMatch"), 0.0f);
    EXPECT_TRUE (press ('g', M::ctrlModifier));
    EXPECT_EQ (raw (own(), "gainMatch"), 1.0f);

    // The stored value and the window are set together, so that Ctrl+H starts from tooltips being
    // on in both.
    settings().setValue ("tooltips", true);
    e.setTooltipsEnabled (true);
    EXPECT_TRUE (press ('H', M::ctrlModifier));
    EXPECT_EQ (e.tooltipWindow, nullptr);
    EXPECT_FALSE (settings().tooltips());
    EXPECT_TRUE (press ('h', M::ctrlModifier));
    EXPECT_NE (e.tooltipWindow, nullptr);
    // As a child of the body, the tooltip window takes part in the body's scaling.
    EXPECT_EQ (e.tooltipWindow->getParentComponent(), &e.body);

    EXPECT_TRUE (press ('F', M::ctrlModifier));
    EXPECT_NE (e.fullscreenWindow, nullptr);
    EXPECT_TRUE (press ('f', M::ctrlModifier));
    EXPECT_EQ (e.fullscreenWindow, nullptr);

    // Other letters with Ctrl, and plain keys, are the stage's.
    EXPECT_FALSE (press ('Q', M::ctrlModifier));
    EXPECT_FALSE (press ('B'));
    // Neither of the two keys above may have changed anything on its way through.
    EXPECT_EQ (raw (own(), "Bypass"), 0.0f);
}

TEST_F (Editor, UndoAndRedoKeysWorkOnTheOwnInstance)
{
    open();
    // Two separate steps: the position goes from its default 0.5 to 0.2 and then to 0.8.
    step (own(), "x_pos", 0.2f);
    step (own(), "x_pos", 0.8f);

    using M = juce::ModifierKeys;
    struct Row { int key; int mods; float pan; };
    // Each row starts where the one before ended: undo gives 0.2, then 0.5; redo gives 0.2, and
    // Ctrl+Shift+Z, the second way to redo, gives 0.8.
    const Row rows[] = {
        { 'Z', M::ctrlModifier, 0.2f },
        { 'z', M::ctrlModifier, 0.5f },
        { 'Y', M::ctrlModifier, 0.2f },
        { 'Z', M::ctrlModifier | M::shiftModifier, 0.8f },
    };

    for (const auto& row : rows)
    {
        EXPECT_TRUE (press (row.key, row.mods));
        EXPECT_NEAR (raw (own(), "x_pos"), row.pan, 1e-6f);
    }

    // The buttons do the same; the poll enables each while it has something to do.
    auto& body = editor->body;
    // After the last redo there are steps to undo and none to redo. The wait is needed because a
    // disabled juce::Button ignores triggerClick, and the buttons follow the undo manager only at
    // the next poll.
    ASSERT_TRUE (pumpUntil ([&] { return body.undoButton.isEnabled() && ! body.redoButton.isEnabled(); }, 1000));
    body.undoButton.triggerClick();
    pumpMessages (50);
    EXPECT_NEAR (raw (own(), "x_pos"), 0.2f, 1e-6f);
    ASSERT_TRUE (pumpUntil ([&] { return body.redoButton.isEnabled(); }, 1000));
    body.redoButton.triggerClick();
    pumpMessages (50);
    EXPECT_NEAR (raw (own(), "x_pos"), 0.8f, 1e-6f);
}

//==============================================================================
TEST_F (Editor, BypassActsOnTheOwnTrackOrOnAllInTheAllMode)
{
    auto& e = open();
    // One instance starts out bypassed, so that a toggle per instance can be told from one common
    // state for all.
    other (1).setParameterValueWithGesture ("Bypass", 1.0f);

    settings().setValue ("bypassAllMode", false);
    e.setBypass();
    EXPECT_EQ (raw (own(), "Bypass"), 1.0f);
    EXPECT_EQ (raw (other (2), "Bypass"), 0.0f);
    EXPECT_FALSE (e.body.bypassButton.getToggleState()) << "lit only while the own track plays";
    // Back to playing, so that the click in the all-mode below finds the own instance unbypassed
    // and has to bypass the others.
    e.setBypass();

    // Every instance takes the opposite of the own one's state.
    settings().setValue ("bypassAllMode", true);
    e.body.bypassButton.triggerClick();
    pumpMessages (50);

    // The instance that was bypassed already stays at 1. Had it been toggled by its own state, it
    // would be at 0.
    for (auto& p : processors)
        EXPECT_EQ (raw (*p, "Bypass"), 1.0f);

    e.setBypass();

    for (auto& p : processors)
        EXPECT_EQ (raw (*p, "Bypass"), 0.0f);

    EXPECT_TRUE (e.body.bypassButton.getToggleState());
}

TEST_F (Editor, BypassOfAllIsAnUndoStepOfItsOwnOnEveryInstance)
{
    auto& e = open();
    settings().setValue ("bypassAllMode", true);

    // An older step on another instance, then a bypass of all.
    auto& p = other (1);
    // Takes the spread from its default 100 to 150 as a finished step, which the bypass must not
    // join.
    step (p, "spread", 150.0f);
    e.setBypass();
    // The bypass has to reach the tree before undo can find it.
    pumpMessages (treeFlushMs);

    // Undo on that instance takes back the bypass alone, then the older step.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (raw (p, "Bypass"), 0.0f);
    EXPECT_NEAR (raw (p, "spread"), 150.0f, 1e-4f);
    // If the bypass shared a transaction with the spread, the first undo would have put the spread
    // back to 100 already and the check above would have failed.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_NEAR (raw (p, "spread"), 100.0f, 1e-4f);
}

TEST_F (Editor, ABSwitchStartsANewStepOnEveryInstanceEvenOneAlreadyThere)
{
    auto& e = open();
    // Puts one instance on B before the switch is used, so that the switch changes nothing there
    // and still has to begin a new step.
    other (2).selectSlot (true);
    step (other (2), "x_pos", 0.3f);

    // Calls the switch's callback as a click would; true stands for B, which is slot 1.
    e.body.abSwitch.onChange (true);

    for (auto& p : processors)
        EXPECT_EQ (p->currentSlot, 1);

    EXPECT_TRUE (e.body.abSwitch.isB);

    // The next change on the instance that was on B already is a step of its own.
    other (2).setParameterValueWithGesture ("x_pos", 0.9f);
    pumpMessages (treeFlushMs);
    // One undo takes 0.9 back to 0.3. Had the two changes shared a step, it would have gone
    // further back.
    ASSERT_TRUE (other (2).undoManager.undo());
    EXPECT_NEAR (raw (other (2), "x_pos"), 0.3f, 1e-6f);

    e.body.abSwitch.onChange (false);

    for (auto& p : processors)
        EXPECT_EQ (p->currentSlot, 0);

    EXPECT_FALSE (e.body.abSwitch.isB);
}

TEST_F (Editor, CopyPutsTheShownVersionInTheOtherSlotOfEveryInstance)
{
    auto& e = open();

    // All are on A here, and nothing has been written to B yet.
    for (auto& p : processors)
        p->setParameterValueWithGesture ("spread", 140.0f);

    // The click is posted, so the copy and the start of the flash need the pump that follows.
    e.body.copyButton.triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (e.body.copyButton.flashing);
    EXPECT_TRUE (pumpUntil ([&] { return ! e.body.copyButton.flashing; }, 1000)) << "the flash is a moment";

    for (auto& p : processors)
    {
        // Changes to the slot that was not shown; finding 140 there proves that the copy reached
        // it and not just the parameters on view.
        p->selectSlot (true);
        EXPECT_NEAR (raw (*p, "spread"), 140.0f, 1e-4f);
    }
}

TEST_F (Editor, GainMatchActsOnTheTargetOrOnAllInTheAllMode)
{
    auto& e = open();
    // The target is deliberately not the own instance: gain match follows the target, whereas
    // bypass follows the own one.
    e.selectTarget (other (1));

    // All start off, so a value of 1 afterwards can only come from the calls below.
    for (auto& p : processors)
        p->setParameterValueWithGesture ("gainMatch", 0.0f);

    settings().setValue ("gainMatchAllMode", false);
    // Goes through the callback of the panel's control; further down setGainMatch is called
    // directly.
    e.body.controlsPanel.onGainMatch (true);
    EXPECT_EQ (raw (other (1), "gainMatch"), 1.0f);
    EXPECT_EQ (raw (own(), "gainMatch"), 0.0f);

    settings().setValue ("gainMatchAllMode", true);
    e.setGainMatch (true);

    for (auto& p : processors)
        EXPECT_EQ (raw (*p, "gainMatch"), 1.0f);

    // Ctrl+G reads the target's state: off there, so on everywhere.
    other (1).setParameterValueWithGesture ("gainMatch", 0.0f);
    // The target is off and the other two are on. A toggle per instance would switch those two
    // off; one new value taken from the target leaves all three on.
    EXPECT_TRUE (press ('G', juce::ModifierKeys::ctrlModifier));

    for (auto& p : processors)
        EXPECT_EQ (raw (*p, "gainMatch"), 1.0f);
}

//==============================================================================
TEST_F (Editor, PollRefreshesOnlyWhenSomethingShownChanged)
{
    auto& e = open();
    // Lets the refreshes caused by opening pass, so that they can't overwrite the marker set next.
    pumpMessages (300);

    // A tick that finds nothing new leaves the views alone.
    e.body.presetField.presetName = "stale";
    pumpMessages (300);
    EXPECT_EQ (e.body.presetField.presetName, "stale");

    struct Row { const char* what; std::function<void()> change; };
    // The order counts: the first five rows change what the own instance or the target shows, and
    // the target moves only after the rows that rely on its being the own instance. The preset
    // name comes last, so its text is what the field holds at the end.
    const Row rows[] = {
        { "another track's bypass", [&] { other (2).setParameterValueWithGesture ("Bypass", 1.0f); } },
        { "the target's gain match", [&] { own().setParameterValueWithGesture ("gainMatch", 0.0f); } },
        { "the target's high-pass", [&] { own().setParameterValueWithGesture ("sidesHpfFreq", 120.0f); } },
        { "the slot", [&] { own().selectSlot (true); } },
        { "the target", [&] { e.selectTarget (other (1)); } },
        { "the preset name", [&] { own().setPresetName ("Drums"); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The marker is a text no instance has as its preset name. A refresh writes the real name
        // over it, which is how the test notices one.
        e.body.presetField.presetName = "stale";
        row.change();
        EXPECT_TRUE (pumpUntil ([&] { return e.body.presetField.presetName != "stale"; }, 500));
    }

    // The target is another instance by now, so the field shows the own instance's preset and not
    // the target's.
    EXPECT_EQ (e.body.presetField.presetName, "Drums");
    EXPECT_TRUE (e.body.abSwitch.isB);
}

TEST_F (Editor, SelectionAlwaysHoldsTheTargetAndReachesEveryView)
{
    auto& e = open();
    EXPECT_EQ (e.target, &own());
    EXPECT_EQ (e.selection, juce::Array<VeltraneProcessor*> { &own() });

    // The list passed in leaves out the target, which the editor then adds in front: own, first,
    // second.
    e.setSelection ({ &other (1), &other (2) }, own());
    const juce::Array<VeltraneProcessor*> expected { &own(), &other (1), &other (2) };
    EXPECT_EQ (e.selection, expected);
    EXPECT_EQ (e.target, &own());
    // The panel, the stage view and the instance list hold copies of the target and the selection,
    // so a view that was missed would go on acting on the old one.
    EXPECT_EQ (e.body.controlsPanel.target, &own());
    EXPECT_EQ (e.body.controlsPanel.selection, expected);
    EXPECT_EQ (e.body.stageArea.view.focused, &own());
    EXPECT_EQ (e.body.stageArea.view.selection, expected);
    EXPECT_EQ (e.body.stageArea.list.target, &own());
    EXPECT_EQ (e.body.stageArea.list.selection, expected);

    // The stage's own callbacks lead to the same bookkeeping.
    e.body.stageArea.view.onPick (other (2));
    EXPECT_EQ (e.target, &other (2));
    // A pick replaces the whole selection by the one picked, so the three selected before are
    // gone.
    EXPECT_EQ (e.body.stageArea.view.selection, juce::Array<VeltraneProcessor*> { &other (2) });
}

TEST_F (Editor, InstanceThatLeavesIsDroppedAndATargetThatLeavesFallsBackToTheOwn)
{
    auto& e = open();
    // Plain pointers are kept because the vector's entries become null below, after which other()
    // could no longer give a reference.
    auto* second = &other (1);
    auto* third = &other (2);

    e.setSelection ({ &own(), second, third }, *third);
    // Destroys the instance but leaves its empty place in the vector, so the third one keeps its
    // index. The editor must drop its pointer during this call, since nothing is pumped before the
    // checks.
    processors[1].reset();
    EXPECT_EQ (e.target, third);
    EXPECT_EQ (e.selection, (juce::Array<VeltraneProcessor*> { &own(), third }));
    EXPECT_EQ (e.body.controlsPanel.selection, e.selection);
    EXPECT_EQ (e.body.stageArea.view.selection, e.selection);

    // This time the target itself goes. The own instance takes over as target and as the whole
    // selection, even though something else was being shown.
    processors[2].reset();
    EXPECT_EQ (e.target, &own());
    EXPECT_EQ (e.selection, juce::Array<VeltraneProcessor*> { &own() });
    EXPECT_EQ (e.body.stageArea.view.focused, &own());
    EXPECT_EQ (e.body.stageArea.list.target, &own());

    // The poll goes on over what is left.
    pumpMessages (300);
    EXPECT_EQ (e.target, &own());
}

TEST_F (Editor, ListenersAndTheOpenEditorCountAreBalanced)
{
    // The instances may be listeners too, so only the difference made by the editors is compared.
    const auto listenersBefore = hub().listeners.size();
    ASSERT_EQ (hub().openEditors.load(), 0);

    // Stored before the first editor opens, because opening is what carries the value over to the
    // hub's flag.
    settings().setValue ("ownColours", true);
    open();
    auto second = std::make_unique<VeltraneEditor> (other (1));
    EXPECT_TRUE (hub().ownColours.load());
    EXPECT_EQ (hub().openEditors.load(), 2);
    EXPECT_EQ (hub().listeners.size(), listenersBefore + 2);

    // A hub change reaches both; an instance leaving with both open is harmless.
    processors[2].reset();
    // The hub's message about the departed instance is delivered here, while both editors are
    // still listening.
    pumpMessages (300);

    // The editors close one after the other to show that each takes back just its own share of the
    // count.
    second.reset();
    EXPECT_EQ (hub().openEditors.load(), 1);
    editor.reset();
    EXPECT_EQ (hub().openEditors.load(), 0);
    EXPECT_EQ (hub().listeners.size(), listenersBefore);
}

TEST_F (Editor, SettingsButtonOpensTheSheetOnItsFirstPageAndClosesIt)
{
    auto& e = open();
    // Leaves the sheet on its second page before it is opened, so that the button has something to
    // put right.
    e.settingsSheet.showAbout (true);
    int closes = 0;
    // Takes the place of the callback the sheet had, and only counts; the sheet has to hide
    // without its help.
    e.settingsSheet.onClose = [&] { ++closes; };

    e.body.settingsButton.triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (e.settingsSheet.isVisible());
    EXPECT_FALSE (e.settingsSheet.showingAbout);

    e.body.settingsButton.triggerClick();
    pumpMessages (50);
    EXPECT_FALSE (e.settingsSheet.isVisible());
    EXPECT_EQ (closes, 1);
}

//==============================================================================
// The factor against real displays of chosen sizes.
TEST_F (Editor, OpensFittedToTheDisplayUnderTheMouse)
{
    struct Row { const char* screen; float stored, scale, maxScale; int width, height; };

    // The expected fits leave 80 pixels of the screen's height free: 1040 gives 960 / 756, about
    // 1.27, which cuts the stored 1.6; 1200 gives 1120 / 756, about 1.48, which leaves 1.2 alone.
    // A height of 458 gives 0.5, below the smallest factor, so the window opens at 0.6 with 1.0 as
    // its limit. For 2160 the fit is above 2.0 and is capped there.
    const Row rows[] = {
        { "1920x1040x24", 1.6f, 960.0f / 756.0f, 960.0f / 756.0f, 1275, 960 },
        { "1920x1200x24", 1.2f, 1.2f, 1120.0f / 756.0f, 1205, 907 },
        { "1600x458x24", 1.0f, 0.6f, 1.0f, 603, 454 },       // fit 0.5
        { "3840x2160x24", 1.0f, 1.0f, 2.0f, 1004, 756 },
    };

    // The test runs at two levels. The outer run starts itself again under an X server once per
    // row; the inner run, recognised here, does the checking for one row.
    if (veltrane::test::isXChild())
    {
        ASSERT_TRUE (veltrane::test::haveDisplay());
        // The outer run passes the row number through the environment, since the inner run is a
        // process of its own.
        const auto index = juce::String (std::getenv ("VELTRANE_SCREEN_ROW")).getIntValue();
        const auto& row = rows[index];
        SCOPED_TRACE (row.screen);

        settings().setValue ("uiScale", row.stored);
        auto& e = open();
        EXPECT_NEAR (e.uiScale, row.scale, 2e-3f); // as the rounded window gives it
        EXPECT_NEAR (e.maxScale, row.maxScale, 1e-4f);
        EXPECT_EQ (e.getWidth(), row.width);
        EXPECT_EQ (e.getHeight(), row.height);
        // The widest window is never narrower than the smallest one. On the low screen the limit
        // of 1.0 still gives 1004.
        EXPECT_EQ (e.constrainer.getMaximumWidth(), juce::jmax (603, (int) std::round (row.maxScale * 1004.4f)));
        // Without this return the inner run would go on to start servers of its own.
        return;
    }

    if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        GTEST_SKIP() << "no Xvfb";

    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        SCOPED_TRACE (rows[i].screen);
        juce::StringPairArray environment;
        environment.set ("VELTRANE_SCREEN_ROW", juce::String (i));
        juce::String reason;

        // Each row needs a server of its own, because the screen size is chosen when that is
        // started. If a run can't be made, the skip ends the test and the remaining rows are left
        // out.
        if (! veltrane::test::runCurrentTestUnderX (reason, rows[i].screen, environment))
            GTEST_SKIP() << reason;
    }
}

//==============================================================================
// The editor in a real window, with real clicks and keys: where the keyboard goes.
namespace
{
using veltrane::test::FakeInput;
using veltrane::test::typeAndWait;
using EditorOnX = EditorFixture;
} // namespace

TEST_F (EditorOnX, AClickedButtonOrSwitchLeavesReturnAndSpaceToTheShortcuts)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    // Ctrl+B below is judged by the own instance's bypass alone, and the text of the state holds
    // no other instance's.
    settings().setValue ("bypassAllMode", false);
    // The window has to have the keyboard before the first click; otherwise a key that does
    // nothing would prove nothing.
    ASSERT_TRUE (veltrane::test::showWithKeys (open()));
    auto& e = *editor;
    auto& area = e.body.stageArea;

    // Everything a stray Return or Space could click again.
    const auto state = [&]
    {
        return "bypass " + juce::String (raw (own(), "Bypass")) + ", slot " + juce::String (own().currentSlot)
             + ", axis " + juce::String (area.axisSwitch.selected) + ", list " + juce::String ((int) area.list.isVisible())
             + ", sheet " + juce::String ((int) e.settingsSheet.isVisible()) + ", full screen "
             + juce::String ((int) (e.fullscreenWindow != nullptr));
    };

    struct Row { const char* name; juce::Component* control; bool shortcutAfter; };
    // The order is part of the test: the bypass clicks and Ctrl+B of the earlier rows give undo
    // something to take back, and redo follows directly, while that step can still be repeated.
    const Row rows[] = {
        { "bypass", &e.body.bypassButton, true },
        { "A/B switch", &e.body.abSwitch, true },
        { "axis switch", &area.axisSwitch, true },
        { "instances", &area.instancesButton, true },
        { "undo", &e.body.undoButton, false }, // Ctrl+B after it would take the redo away
        { "redo", &e.body.redoButton, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        // The bypass toggles of the rows before are undo steps once the state has written them.
        pumpMessages (treeFlushMs);
        // Undo and redo are enabled by the poll, and a click on a disabled button would do
        // nothing.
        ASSERT_TRUE (row.control->isEnabled());

        const auto before = state();
        ASSERT_TRUE (veltrane::test::clickOn (input, *row.control));
        // Confirms that the click worked at all; otherwise an unchanged state after Return and
        // Space would pass for success.
        ASSERT_TRUE (pumpUntil ([&] { return state() != before; }, 2000)) << "the click did nothing";
        const auto clicked = state();

        // Both keys press a juce::Button that has the keyboard, so a control that kept the focus
        // after its click would act again here.
        typeAndWait (input, FakeInput::returnKey);
        typeAndWait (input, ' ');
        EXPECT_EQ (state(), clicked) << "Return or Space clicked it again";

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The stage, the editor and the open instance list may hold the keyboard. The list counts
        // only while it can be seen, because a hidden one would swallow the keys.
        EXPECT_TRUE (focused == &area.view || focused == &e || (focused == &area.list && area.list.isVisible()))
            << "the keyboard is with " << (focused != nullptr ? focused->getName() + " " + typeid (*focused).name() : juce::String ("nobody"));

        if (row.shortcutAfter)
        {
            const auto bypass = raw (own(), "Bypass");
            // Sent as a real key through the window, so it also tests the way from the focused
            // component up to the editor, which press() leaves out.
            input.typeKey ('b', { FakeInput::controlKey });
            EXPECT_TRUE (pumpUntil ([&] { return raw (own(), "Bypass") != bypass; }, 2000)) << "Ctrl+B did not reach the shortcuts";
        }

        if (area.list.isVisible())
        {
            // The instances row leaves its list open; it is closed so that the next rows start
            // from the bare stage.
            typeAndWait (input, FakeInput::escapeKey);
            ASSERT_FALSE (area.list.isVisible());
        }
    }
}

TEST_F (EditorOnX, KeysGoBackToTheStageWhenAnOverlayCloses)
{
    VELTRANE_RUN_UNDER_X();

    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    settings().setValue ("bypassAllMode", false);
    ASSERT_TRUE (veltrane::test::showWithKeys (open()));
    auto& e = *editor;
    auto& area = e.body.stageArea;
    // The assertion macro returns from the function it stands in, so a failed click ends this
    // lambda and not the test; the wait after row.close() then reports an overlay that stayed
    // open.
    const auto clickOn = [&] (juce::Component& c, std::optional<juce::Point<int>> at = {})
    {
        ASSERT_TRUE (veltrane::test::clickOn (input, c, at));
    };
    const auto escape = [&] { typeAndWait (input, FakeInput::escapeKey); };
    const juce::Point<int> title (150, 23); // the header's painted title: nothing to click there

    struct Row { const char* name; juce::Component* opener; juce::Component* overlay; std::function<void()> close; };
    // Each overlay is closed in every way listed for it, since Escape, a button and a press
    // outside may each give the keyboard back differently. A click on the instances button is a
    // press outside the list as well, and has to close it without opening it again.
    const Row rows[] = {
        { "sheet, Escape", &e.body.settingsButton, &e.settingsSheet, escape },
        { "sheet, its Close button", &e.body.settingsButton, &e.settingsSheet, [&] { clickOn (e.settingsSheet.closeButton); } },
        { "sheet, its backdrop", &e.body.settingsButton, &e.settingsSheet, [&] { clickOn (e.settingsSheet, juce::Point<int> (20, 20)); } },
        { "preset browser, Escape", &e.body.presetField, &e.presetBrowser, escape },
        { "preset browser, a press outside", &e.body.presetField, &e.presetBrowser, [&] { clickOn (e.body, title); } },
        { "instance list, Escape", &area.instancesButton, &area.list, escape },
        { "instance list, its button", &area.instancesButton, &area.list, [&] { clickOn (area.instancesButton); } },
        { "instance list, a press outside", &area.instancesButton, &area.list, [&] { clickOn (e.body, title); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        ASSERT_TRUE (veltrane::test::clickOn (input, *row.opener));
        // The overlay must really have taken the keyboard; if it had stayed with the stage, the
        // focus check after closing would pass without testing anything.
        ASSERT_TRUE (pumpUntil ([&] { return row.overlay->isShowing() && veltrane::test::keysAreIn (*row.overlay); }, 2000))
            << "it did not open with the keyboard";

        row.close();
        ASSERT_TRUE (pumpUntil ([&] { return ! row.overlay->isVisible(); }, 2000)) << "it did not close";
        // Time for focus changes that are still queued, so that the check sees where the keyboard
        // finally rests.
        pumpMessages (100);

        // Stricter than the test above: after an overlay closes, the stage view itself must have
        // the keyboard, and the editor around it is not enough.
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &area.view);
        // Follows the focus check with real keys, since a component can be the focused one and
        // still not pass on what it does not use.
        veltrane::test::expectKeysForTheShortcutsAndTheStage (input, own());
    }
}
