// The stage under the user's hands: drags and their gestures and undo, selection by click,
// modifier and lasso, double clicks, the wheel, the keys, the bypass badge, and the context
// menu's choices. Handlers are called with synthesised events; the window tests at the end
// send real X events through windows on a private Xvfb.

#include "GestureWatch.h"
#include "StageTestFixture.h"

#include "editor/StageMenu.h"
#include "editor/VeltraneEditor.h"
#include "support/FakeInput.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"

using stage_test::GestureWatch;
using stage_test::StageFixture;
using stage_test::TrackSpec;
using veltrane::test::leftButton;
using veltrane::test::rightButton;

namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

struct Interaction : StageFixture
{
    // Outlives the processors it watches: TearDown clears them before the fixture's members are
    // destroyed.
    GestureWatch gestures;

    // Watching starts after addTrack has set the starting values, because setPlain makes gestures
    // of its own that would otherwise be counted.
    VeltraneProcessor& addWatched (const TrackSpec& spec = {})
    {
        auto& p = addTrack (spec);
        gestures.watch (p);
        return p;
    }

    /** Press at a point, drag by an offset (with keys held during the drag), release. */
    void drag (juce::Point<float> from, juce::Point<float> by, int pressKeys = 0, int dragKeys = 0)
    {
        // The press and the drag take their keys separately, so a key can join after a plain
        // press. The drag event also carries the press position; the release comes at the drag's
        // end point, with no button in its modifiers.
        view->mouseDown (mouseAt (from, leftButton (pressKeys)));
        view->mouseDrag (mouseAt (from + by, leftButton (dragKeys), 1, from));
        view->mouseUp (mouseAt (from + by, juce::ModifierKeys (dragKeys)));
    }

    void click (juce::Point<float> at, int keys = 0)
    {
        view->mouseDown (mouseAt (at, leftButton (keys)));
        view->mouseUp (mouseAt (at, juce::ModifierKeys (keys)));
    }

    // Balanced means that no gesture is left open and that the watcher noted no fault on the way.
    // It ends nothing itself, so a test can call it between steps.
    void expectBalanced()
    {
        EXPECT_EQ (gestures.openGestures(), 0);
        EXPECT_TRUE (gestures.faults.isEmpty()) << gestures.faults.joinIntoString ("; ");
    }

    bool press (int keyCode, int modifiers = 0)
    {
        return view->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
    }
};
} // namespace

//==============================================================================
TEST_F (Interaction, DragsAsATable)
{
    auto& p = addWatched();
    const auto s = view->getStageBounds();
    // Handle distances below are in circle radii. 2.2 * 17.25 = 37.95 px adds 100 % to the spread,
    // so 1.1 radii, 18.975 px, add 50 %; the left handle counts the other way.
    const auto r = 17.25f;

    // The expected values follow from a start at pan 0.5, 0 dB and spread 100 %. 0 dB lies at 0.8
    // of the level scale, so a tenth of the height up reaches 0.9, which is 4.6 dB, and 0.35 down
    // reaches 0.45, which is -15 dB. With a key held during the drag, 0.1 of the width counts as
    // 0.02 and 2.2 radii add 20 % instead of 100 %.
    const struct
    {
        StageView::Part part;
        float dx, dy;
        int pressKeys, dragKeys;
        bool levelMode;
        float xPos, gainDb, spread;
        const char* what;
    } table[] = {
        { StageView::circle, 0.1f * s.getWidth(), 0.0f, 0, 0, true, 0.6f, 0.0f, 100.0f, "pan by the fraction of the width" },
        { StageView::circle, 0.1f * s.getWidth(), 0.0f, 0, shift, true, 0.52f, 0.0f, 100.0f, "Shift: a fifth" },
        { StageView::circle, 0.1f * s.getWidth(), 0.0f, 0, ctrl, true, 0.52f, 0.0f, 100.0f, "Ctrl: a fifth" },
        { StageView::circle, 0.0f, -0.1f * s.getHeight(), 0, 0, true, 0.5f, 4.6f, 100.0f, "up along the level scale" },
        { StageView::circle, 0.0f, 0.35f * s.getHeight(), 0, 0, true, 0.5f, -15.0f, 100.0f, "down along the level scale" },
        { StageView::circle, 0.1f * s.getWidth(), -0.1f * s.getHeight(), 0, 0, false, 0.6f, 0.0f, 100.0f, "frequency mode: pan only" },
        { StageView::circle, 2.0f * s.getWidth(), 2.0f * s.getHeight(), 0, 0, true, 1.0f, -60.0f, 100.0f, "clamped right and down" },
        { StageView::circle, -2.0f * s.getWidth(), -2.0f * s.getHeight(), 0, 0, true, 0.0f, 12.0f, 100.0f, "clamped left and up" },
        { StageView::rightHandle, 2.2f * r, 0.0f, 0, 0, true, 0.5f, 0.0f, 200.0f, "2.2 radii out adds 100 %" },
        { StageView::rightHandle, 1.1f * r, 30.0f, 0, 0, true, 0.5f, 0.0f, 150.0f, "a handle ignores the height" },
        { StageView::leftHandle, 1.1f * r, 0.0f, 0, 0, true, 0.5f, 0.0f, 50.0f, "the left handle dragged right narrows" },
        { StageView::leftHandle, -5.0f * r, 0.0f, 0, 0, true, 0.5f, 0.0f, 200.0f, "clamped at 200 %" },
        { StageView::rightHandle, -5.0f * r, 0.0f, 0, 0, true, 0.5f, 0.0f, 0.0f, "clamped at 0 %" },
        { StageView::rightHandle, 2.2f * r, 0.0f, ctrl, ctrl, true, 0.5f, 0.0f, 120.0f, "Ctrl on a handle drags, finely" },
    };

    for (const auto& row : table)
    {
        // Rows are independent: mode and values are put back first, and the tick moves the visual
        // there before its position is read. The counts are cleared last, since the three setPlain
        // calls are gestures too.
        ui->settings.setValue ("heightIsLevel", row.levelMode);
        setPlain (p, "x_pos", 0.5f);
        setPlain (p, "trackGain", 0.0f);
        setPlain (p, "spread", 100.0f);
        tick();
        gestures.reset();

        const auto v = visualOf (p);
        const auto from = row.part == StageView::circle ? centreOf (p)
                                                        : centreOf (p).translated (row.part == StageView::rightHandle ? v.handleOffset : -v.handleOffset, 0.0f);
        // Stops at once when the point hits another part; the drag would then move a different
        // parameter and the later failures would point the wrong way.
        ASSERT_EQ (view->findVisualAt (from).part, row.part) << row.what;

        drag (from, { row.dx, row.dy }, row.pressKeys, row.dragKeys);

        EXPECT_NEAR (plain (p, "x_pos"), row.xPos, 1.0e-4f) << row.what;
        EXPECT_NEAR (plain (p, "trackGain"), row.gainDb, 0.051f) << row.what;
        EXPECT_NEAR (plain (p, "spread"), row.spread, 0.26f) << row.what;

        // One begin and one end for each parameter the drag moves, and for no other.
        const auto circle = row.part == StageView::circle;
        // A circle drag opens pan, plus level in level mode; a handle drag opens the spread alone.
        // The ends of trackGain are covered by expectBalanced.
        EXPECT_EQ (gestures.begins ("x_pos"), circle ? 1 : 0) << row.what;
        EXPECT_EQ (gestures.begins ("trackGain"), circle && row.levelMode ? 1 : 0) << row.what;
        EXPECT_EQ (gestures.begins ("spread"), circle ? 0 : 1) << row.what;
        EXPECT_EQ (gestures.ends ("x_pos"), gestures.begins ("x_pos")) << row.what;
        EXPECT_EQ (gestures.ends ("spread"), gestures.begins ("spread")) << row.what;
        expectBalanced();
    }
}

// The vertical offset is shared as a distance on the level scale, not in dB. The three tracks move
// up by 0.05 of the scale, so b goes from 0.8 to 0.85, while a and mono are converted to a
// position, shifted and converted back. Mono follows in pan and level and is left out of the
// spread alone.
TEST_F (Interaction, ADragMovesTheWholeSelectionByTheSameOffsetsButNeverAMonoSpread)
{
    auto& a = addWatched ({ "A", 0xffe0609a, 0.2f, -30.0f, 100.0f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.6f, 0.0f, 60.0f });
    auto& mono = addWatched ({ "Mono", 0xff43a7f5, 0.8f, 6.0f, 100.0f });
    mono.channelState.store (VeltraneProcessor::monoInput);
    tick();
    view->setSelection ({ &a, &b, &mono }, &a);

    const auto s = view->getStageBounds();
    drag (centreOf (a), { 0.1f * s.getWidth(), -0.05f * s.getHeight() });

    const struct { VeltraneProcessor* p; float xPos, gainDb; } table[] = {
        { &a, 0.3f, positionToLevel (levelToPosition (-30.0f) + 0.05f) },
        { &b, 0.7f, positionToLevel (0.85f) },
        { &mono, 0.9f, positionToLevel (levelToPosition (6.0f) + 0.05f) },
    };

    for (const auto& row : table)
    {
        EXPECT_NEAR (plain (*row.p, "x_pos"), row.xPos, 1.0e-4f) << row.p->getTrackName();
        EXPECT_NEAR (plain (*row.p, "trackGain"), row.gainDb, 0.051f) << row.p->getTrackName();
    }

    // The visuals must follow the first drag before b's handle is located. 1.1 of b's radii add 50
    // % to what each stereo track had: a goes from 100 to 150, b from 60 to 110.
    tick();
    const auto v = visualOf (b);
    drag (centreOf (b).translated (v.handleOffset, 0.0f), { 1.1f * v.radius, 0.0f });
    EXPECT_NEAR (plain (a, "spread"), 150.0f, 0.26f);
    EXPECT_NEAR (plain (b, "spread"), 110.0f, 0.26f);
    EXPECT_FLOAT_EQ (plain (mono, "spread"), 100.0f) << "the stage never changes a mono spread";
    expectBalanced();
}

TEST_F (Interaction, GesturesOpenedAtThePressEndExactlyOnceWhateverHappensMidDrag)
{
    auto& a = addWatched ({ "A", 0xffe0609a, 0.2f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.6f });
    tick();

    // The axis mode changes mid-drag: the release ends what the press opened.
    view->setSelection ({ &a, &b }, &a);
    view->mouseDown (mouseAt (centreOf (a)));
    EXPECT_EQ (gestures.openGestures(), 4);
    // Four gestures are open, pan and level for two circles. A press in the new mode would open
    // pan alone, so a release that worked out its list from the current mode would leave the two
    // level gestures open.
    ui->settings.setValue ("heightIsLevel", false);
    view->mouseDrag (mouseAt (centreOf (a).translated (20.0f, -20.0f), leftButton(), 1, centreOf (a)));
    view->mouseUp (mouseAt (centreOf (a).translated (20.0f, -20.0f)));
    expectBalanced();

    // An instance leaves mid-drag: its gestures end as it goes, the others at the release.
    view->mouseDown (mouseAt (centreOf (a)));
    // Still in frequency mode, so a and b have one pan gesture each.
    EXPECT_EQ (gestures.openGestures(), 2);
    // Destroying b makes the hub call the fixture's listener, which passes the entry to the view
    // while b still exists; that is the last chance to end b's gesture.
    removeTrack (b);
    EXPECT_EQ (gestures.openGestures(), 1);
    view->mouseUp (mouseAt (centreOf (a)));
    expectBalanced();

    // The view goes mid-drag.
    view->mouseDown (mouseAt (centreOf (a)));
    EXPECT_EQ (gestures.openGestures(), 1);
    // Destroying the view has to end a's pan gesture, with no release event to do it. TearDown
    // later resets the empty pointer, which does nothing.
    view.reset();
    expectBalanced();
}

// Undo has to stop at 0.3, the value before the drag, and not run on to the starting 0.5. The two
// waits keep the changes apart: one lets the write of 0.3 reach the history before the drag
// begins, the other lets the drag reach it before undo is asked for.
TEST_F (Interaction, UndoTakesBackTheDragAlone)
{
    auto& p = addWatched ({ "A", 0xffe0609a, 0.5f });
    tick();

    // The parameter state writes its tree, and so its undo history, lazily.
    setPlain (p, "x_pos", 0.3f);
    veltrane::test::pumpMessages (650);
    tick();

    drag (centreOf (p), { 0.1f * view->getStageBounds().getWidth(), 0.0f });
    ASSERT_NEAR (plain (p, "x_pos"), 0.4f, 1.0e-4f);
    veltrane::test::pumpMessages (650);

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_NEAR (plain (p, "x_pos"), 0.3f, 1.0e-4f);
    ASSERT_TRUE (p.undoManager.redo());
    EXPECT_NEAR (plain (p, "x_pos"), 0.4f, 1.0e-4f);
}

//==============================================================================
TEST_F (Interaction, CtrlOrShiftClickTogglesMembershipButKeepsTheLastOne)
{
    auto& a = addTrack ({ "A", 0xffe0609a, 0.2f });
    auto& b = addTrack ({ "B", 0xff9b6cff, 0.5f });
    auto& c = addTrack ({ "C", 0xff43a7f5, 0.8f });
    tick();

    // An empty list with a focused circle stands for that circle alone, as the next result shows:
    // toggling b in gives a and b. Arrays compare element by element, so the expected lists fix
    // the order too.
    view->setSelection ({}, &a);
    click (centreOf (b), ctrl);
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &a, &b }));
    EXPECT_EQ (view->focused, &a);

    click (centreOf (c), shift);
    EXPECT_EQ (view->selection.size(), 3);

    // a is the focused circle, so taking it out calls for a new focus; b, the first of the rest,
    // gets it.
    click (centreOf (a), ctrl);
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &b, &c }));
    EXPECT_EQ (view->focused, &b) << "the focus moves to the first that stays";

    // c leaves and b is then alone, so the Ctrl click on b changes nothing. The clicks may leave
    // no drag items behind.
    click (centreOf (c), ctrl);
    click (centreOf (b), ctrl);
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &b })) << "the last one cannot be removed";
    EXPECT_TRUE (view->getDragItems().isEmpty());
}

TEST_F (Interaction, APlainClickSelectsOneOrKeepsTheSelectionItBelongsTo)
{
    auto& a = addTrack ({ "A", 0xffe0609a, 0.2f });
    auto& b = addTrack ({ "B", 0xff9b6cff, 0.5f });
    auto& c = addTrack ({ "C", 0xff43a7f5, 0.8f });
    tick();
    int picks = 0;
    view->onPick = [&] (VeltraneProcessor&) { ++picks; };

    view->setSelection ({ &a, &b }, &a);
    click (centreOf (b));
    EXPECT_EQ (view->selection.size(), 2) << "a press inside a multiple selection keeps it";
    EXPECT_EQ (view->focused, &b);

    click (centreOf (c));
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &c }));
    EXPECT_EQ (picks, 1);

    // A click on empty space (under 3 px of movement) selects the focused one alone;
    // with Ctrl or Shift it keeps the selection.
    view->setSelection ({ &a, &b, &c }, &b);
    click ({ 30.0f, 700.0f }, ctrl);
    EXPECT_EQ (view->selection.size(), 3);
    // 2 px each way is a movement of about 2.83 px, just under the 3 px limit, so this counts as a
    // click and not as a lasso.
    drag ({ 30.0f, 700.0f }, { 2.0f, 2.0f });
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &b }));
}

TEST_F (Interaction, TheLassoReplacesAddsOrTouchesNothing)
{
    // a and b sit at the bottom of the level scale on the left, c at its top on the right, so a
    // box around the first two does not reach c.
    auto& a = addTrack ({ "A", 0xffe0609a, 0.1f, -60.0f });
    auto& b = addTrack ({ "B", 0xff9b6cff, 0.3f, -60.0f });
    auto& c = addTrack ({ "C", 0xff43a7f5, 0.9f, 12.0f });
    tick();
    // A start 40 px under the centre misses the circle, so the press begins a lasso rather than a
    // drag.
    const auto below = [&] (VeltraneProcessor& p) { return centreOf (p).translated (0.0f, 40.0f); };

    // Around a and b, without keys: they replace the selection.
    view->setSelection ({}, &c);
    // The box runs from 30 px left of and 40 px below a to 30 px right of and 20 px above b: the
    // added 60, -60 makes up for the shifted start and passes the centre. c loses the focus with
    // its membership, and a, the first inside, takes it.
    drag (below (a).translated (-30.0f, 0.0f), below (b) - below (a) + juce::Point<float> (60.0f, -60.0f));
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &a, &b }));
    EXPECT_EQ (view->focused, &a);
    EXPECT_FALSE (view->isLassoActive());

    // With Ctrl the lasso adds to what was selected.
    view->setSelection ({}, &c);
    // From the same start a box 60 px square holds a alone. a is appended after c, and c, still
    // selected, keeps the focus.
    drag (below (a).translated (-30.0f, 0.0f), { 60.0f, -60.0f }, ctrl, ctrl);
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &c, &a }));
    EXPECT_EQ (view->focused, &c);

    // A lasso that touches nothing leaves the selection as it was.
    drag ({ 500.0f, 300.0f }, { 40.0f, 40.0f });
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &c, &a }));
}

TEST_F (Interaction, ARightClickSelectsAnOutsiderAloneAndKeepsASelectionItBelongsTo)
{
    auto& a = addTrack ({ "A", 0xffe0609a, 0.2f });
    auto& b = addTrack ({ "B", 0xff9b6cff, 0.5f });
    auto& c = addTrack ({ "C", 0xff43a7f5, 0.8f });
    tick();

    // The menu itself needs a desktop window; headless, it does not show.
    view->setSelection ({ &a, &b }, &a);
    // b belongs to the selection, so both stay. A pressed index of -1 shows that the right button
    // has armed no drag.
    view->mouseDown (mouseAt (centreOf (b), rightButton()));
    EXPECT_EQ (view->selection.size(), 2);
    EXPECT_EQ (view->getPressed().index, -1);
    view->mouseUp (mouseAt (centreOf (b), juce::ModifierKeys()));

    view->mouseDown (mouseAt (centreOf (c), rightButton()));
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &c }));
    view->mouseUp (mouseAt (centreOf (c), juce::ModifierKeys()));

    // On empty space nothing happens: no lasso.
    view->mouseDown (mouseAt ({ 30.0f, 700.0f }, rightButton()));
    EXPECT_FALSE (view->isLassoActive());
    view->mouseUp (mouseAt ({ 30.0f, 700.0f }, juce::ModifierKeys()));
    juce::PopupMenu::dismissAllActiveMenus();
}

// The target value is fixed once, from the circle whose badge was clicked, and then given to the
// whole selection. At first a is off and b is on, so a click on a's badge sets both to on;
// inverting each would have switched b off.
TEST_F (Interaction, TheBadgeBypassesTheSelectionToTheOppositeOfItsOwnState)
{
    auto& a = addWatched ({ "A", 0xffe0609a, 0.2f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.6f });
    tick();
    setPlain (b, "Bypass", 1.0f);
    view->setSelection ({ &a, &b }, &a);

    view->mouseMove (mouseAt (centreOf (a)));
    click (view->getBadgeBounds (visualOf (a)).getCentre());
    EXPECT_FLOAT_EQ (plain (a, "Bypass"), 1.0f);
    EXPECT_FLOAT_EQ (plain (b, "Bypass"), 1.0f);
    EXPECT_TRUE (view->getDragItems().isEmpty());

    // b is bypassed by now, so its opposite is 0 and both go there.
    view->toggleBypass (b);
    EXPECT_FLOAT_EQ (plain (a, "Bypass"), 0.0f);
    EXPECT_FLOAT_EQ (plain (b, "Bypass"), 0.0f);
    expectBalanced();
}

//==============================================================================
TEST_F (Interaction, DoubleClicksCentreResetTheSpreadOrRename)
{
    // The spreads differ from 100 and from each other, so a reset shows: a and b go to 100 while
    // mono keeps its 40. The pan of mono is not held back and is centred with the rest.
    auto& a = addWatched ({ "A", 0xffe0609a, 0.2f, 0.0f, 30.0f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.7f, 0.0f, 170.0f });
    auto& mono = addWatched ({ "Mono", 0xff43a7f5, 0.9f, 0.0f, 40.0f });
    mono.channelState.store (VeltraneProcessor::monoSource);
    tick();
    view->setSelection ({ &a, &b, &mono }, &a);

    const auto v = visualOf (a);
    view->mouseDoubleClick (mouseAt (centreOf (a).translated (v.handleOffset, 0.0f), leftButton(), 2));
    EXPECT_FLOAT_EQ (plain (a, "spread"), 100.0f);
    EXPECT_FLOAT_EQ (plain (b, "spread"), 100.0f);
    EXPECT_FLOAT_EQ (plain (mono, "spread"), 40.0f);

    view->mouseDoubleClick (mouseAt (centreOf (b), leftButton(), 2));
    for (auto* p : { &a, &b, &mono })
    {
        EXPECT_FLOAT_EQ (plain (*p, "x_pos"), 0.5f);
    }

    // The circles have to move to the new pan before the label is looked for. The three then share
    // pan 0.5 and 0 dB and lie on one spot, and the double click must still open the name "A".
    tick();
    view->mouseDoubleClick (mouseAt ({ 30.0f, 700.0f }, leftButton(), 2));
    EXPECT_EQ (view->getRenameEditor(), nullptr);

    view->mouseDoubleClick (mouseAt ({ visualOf (a).x, visualOf (a).y - visualOf (a).radius - 16.0f }, leftButton(), 2));
    ASSERT_NE (view->getRenameEditor(), nullptr);
    EXPECT_EQ (view->getRenameEditor()->getText(), "A");
    expectBalanced();
}

TEST_F (Interaction, WheelStepsTheSpreadOfTheSelectionUnderTheMouse)
{
    auto& a = addWatched ({ "A", 0xffe0609a, 0.2f, 0.0f, 100.0f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.7f, 0.0f, 198.0f });
    auto& mono = addWatched ({ "Mono", 0xff43a7f5, 0.9f, 0.0f, 40.0f });
    mono.channelState.store (VeltraneProcessor::monoSource);
    tick();
    view->setSelection ({ &a, &b, &mono }, &a);

    const auto wheel = [&] (juce::Point<float> at, float dx, float dy, int keys = 0, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        details.isReversed = reversed;
        view->mouseWheelMove (mouseAt (at, juce::ModifierKeys (keys)), details);
    };

    // The rows build on one another, so their order matters. a goes from 100 to 105, 104, 99 and
    // 99; b starts at 198, stops at 200 instead of 203, then goes to 199, 194 and 194. The
    // reversed row has a positive delta but steps down by 5.
    const struct { float dx, dy; int keys; bool reversed; float a, b; const char* what; } table[] = {
        { 0.0f, 0.1f, 0, false, 105.0f, 200.0f, "one notch up: 5 %, clamped at 200" },
        { 0.0f, -0.1f, shift, false, 104.0f, 199.0f, "Shift: 1 %" },
        { 0.0f, 0.1f, 0, true, 99.0f, 194.0f, "reversed" },
        { 0.3f, 0.0f, 0, false, 99.0f, 194.0f, "no vertical delta: nothing" },
    };

    for (const auto& row : table)
    {
        wheel (centreOf (a), row.dx, row.dy, row.keys, row.reversed);
        EXPECT_FLOAT_EQ (plain (a, "spread"), row.a) << row.what;
        EXPECT_FLOAT_EQ (plain (b, "spread"), row.b) << row.what;
        EXPECT_FLOAT_EQ (plain (mono, "spread"), 40.0f) << row.what;
    }

    // Being selected is not enough: with the pointer over no circle the wheel is ignored.
    wheel ({ 30.0f, 700.0f }, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ (plain (a, "spread"), 99.0f) << "over empty space: nothing";
    expectBalanced();
}

TEST_F (Interaction, KeysStepTheFocusedSelection)
{
    auto& a = addWatched ({ "A", 0xffe0609a, 0.5f, 0.0f, 100.0f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.99f, 11.8f, 100.0f });
    auto& mono = addWatched ({ "Mono", 0xff43a7f5, 0.2f, 0.0f, 100.0f });
    mono.channelState.store (VeltraneProcessor::monoInput);
    tick();

    // An unhandled key returns false, which lets JUCE offer it to the parent components.
    EXPECT_FALSE (press (juce::KeyPress::rightKey)) << "nothing without a focused circle";
    EXPECT_FLOAT_EQ (plain (a, "x_pos"), 0.5f);

    view->setSelection ({ &a, &b, &mono }, &a);

    // Two rows for each parameter, the second starting from the first one's result. Pan: a goes
    // 0.5, 0.525, 0.52; b goes from 0.99 to 1.0 instead of 1.015, then to 0.995. Level: b goes
    // from 11.8 to 12 instead of 12.3, then to 11.9. In frequency mode Up and Down turn to the
    // spread, 100 to 105 to 104.
    const struct { int key, mods; bool levelMode; const char* id; float a, b; const char* what; } table[] = {
        { juce::KeyPress::rightKey, 0, true, "x_pos", 0.525f, 1.0f, "Right: 2.5 %, clamped" },
        { juce::KeyPress::leftKey, shift, true, "x_pos", 0.52f, 0.995f, "Shift+Left: 0.5 %" },
        { juce::KeyPress::upKey, 0, true, "trackGain", 0.5f, 12.0f, "Up: 0.5 dB, clamped" },
        { juce::KeyPress::downKey, shift, true, "trackGain", 0.4f, 11.9f, "Shift+Down: 0.1 dB" },
        { juce::KeyPress::upKey, 0, false, "spread", 105.0f, 105.0f, "frequency mode Up: spread 5 %" },
        { juce::KeyPress::downKey, shift, false, "spread", 104.0f, 104.0f, "frequency mode Shift+Down: 1 %" },
    };

    for (const auto& row : table)
    {
        ui->settings.setValue ("heightIsLevel", row.levelMode);
        EXPECT_TRUE (press (row.key, row.mods)) << row.what;
        EXPECT_NEAR (plain (a, row.id), row.a, 1.0e-4f) << row.what;
        EXPECT_NEAR (plain (b, row.id), row.b, 1.0e-4f) << row.what;
    }

    EXPECT_FLOAT_EQ (plain (mono, "spread"), 100.0f);
    EXPECT_FALSE (press ('x'));
    expectBalanced();
}

TEST_F (Interaction, CtrlASelectsAllAndEscapeNarrowsToTheFocus)
{
    auto& a = addTrack ({ "A", 0xffe0609a, 0.2f });
    auto& b = addTrack ({ "B", 0xff9b6cff, 0.5f });
    auto& c = addTrack ({ "C", 0xff43a7f5, 0.8f });
    tick();

    EXPECT_FALSE (press ('a', ctrl));
    view->setSelection ({}, &b);

    EXPECT_FALSE (press ('a', ctrl | shift)) << "exactly Ctrl";
    // Selecting all keeps the focus where it was, so Escape still knows which circle to narrow to.
    EXPECT_TRUE (press ('a', ctrl));
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &a, &b, &c }));
    EXPECT_EQ (view->focused, &b);

    // The cast gives the list one element type: shift and ctrl are int constants, altModifier is
    // an enumerator.
    for (const auto mods : { shift, ctrl, (int) juce::ModifierKeys::altModifier })
    {
        EXPECT_FALSE (press (juce::KeyPress::escapeKey, mods)) << mods;
    }

    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &b }));
    EXPECT_FALSE (press (juce::KeyPress::escapeKey)) << "one selected: not handled";
}

//==============================================================================
TEST_F (Interaction, MenuChoicesApplyToTheRightInstances)
{
    auto& a = addWatched ({ "A", 0xffe0609a, 0.2f, -6.0f, 40.0f });
    auto& b = addWatched ({ "B", 0xff9b6cff, 0.7f, -9.0f, 160.0f });
    tick();
    view->setSelection ({ &a, &b }, &a);
    // Skips the menu and applies an ID directly, for the given processor and its hub entry. a is
    // focused while b is the target of the resets, so a choice that went to the focus instead
    // would show.
    const auto choose = [&] (int id, VeltraneProcessor& p) { view->applyMenuChoice (id, &p, &p.hubEntry); };

    choose (stagemenu::centrePanId, b);
    choose (stagemenu::resetSpreadId, b);
    choose (stagemenu::resetLevelId, b);
    EXPECT_FLOAT_EQ (plain (b, "x_pos"), 0.5f);
    EXPECT_FLOAT_EQ (plain (b, "spread"), 100.0f);
    EXPECT_FLOAT_EQ (plain (b, "trackGain"), 0.0f);
    EXPECT_FLOAT_EQ (plain (a, "x_pos"), 0.2f) << "the resets act on the menu's instance alone";
    EXPECT_FLOAT_EQ (plain (a, "spread"), 40.0f);

    choose (stagemenu::bypassId, b);
    EXPECT_FLOAT_EQ (plain (a, "Bypass"), 1.0f) << "bypass acts on the selection";
    EXPECT_FLOAT_EQ (plain (b, "Bypass"), 1.0f);

    // 108 - 100 = 8 is White, 0xffd8dbe3. The colour goes to a alone although b is selected too.
    choose (108, a);
    EXPECT_EQ (a.getTrackColour().getARGB(), 0xffd8dbe3u);
    EXPECT_EQ (b.getTrackColour().getARGB(), 0xff9b6cffu);

    // 0 is what a menu closed without a choice returns, and it must do nothing.
    choose (0, a);
    choose (stagemenu::renameId, a);
    ASSERT_NE (view->getRenameEditor(), nullptr);
    EXPECT_EQ (view->getRenameEditor()->getText(), "A");
    expectBalanced();
}

TEST_F (Interaction, AMenuChoiceForAnInstanceThatLeftDoesNothing)
{
    auto& a = addTrack ({ "A", 0xffe0609a, 0.2f });
    auto& b = addTrack ({ "B", 0xff9b6cff, 0.7f });
    tick();

    // Out of the hub but alive: nothing changes.
    hub->leave (b.hubEntry);
    view->applyMenuChoice (stagemenu::centrePanId, &b, &b.hubEntry);
    view->applyMenuChoice (101, &b, &b.hubEntry);
    EXPECT_FLOAT_EQ (plain (b, "x_pos"), 0.7f);
    EXPECT_EQ (b.getTrackColour().getARGB(), 0xff9b6cffu);
    hub->join (b.hubEntry);

    // Gone for good: the weak reference is null and nothing is touched.
    juce::WeakReference<VeltraneProcessor> gone (&b);
    const auto* goneEntry = &b.hubEntry;
    removeTrack (b);
    view->applyMenuChoice (stagemenu::bypassId, gone, goneEntry);
    EXPECT_FLOAT_EQ (plain (a, "Bypass"), 0.0f);

    // A result after the view has gone is dropped by the menu's own callback.
    view.reset();
}

//==============================================================================
// Double clicks, the wheel and the keys as the window system delivers them.
TEST (StageWindow, RealClicksWheelAndKeysReachTheStage)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";

    juce::SharedResourcePointer<UiShared> ui;
    ui->settings.setValue ("heightIsLevel", true);
    // The processor exists before the view is made, so it is there as visual 0 from the start;
    // being declared first, it is also destroyed after the view.
    VeltraneProcessor p;
    p.setParameterValueWithGesture ("x_pos", 0.3f);
    p.setParameterValueWithGesture ("spread", 100.0f);

    juce::SharedResourcePointer<InstanceHub> hub;
    StageView view (*hub, *ui);
    view.setBounds (100, 100, 800, 500);
    view.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    view.setVisible (true);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return view.isShowing(); }, 3000));
    view.grabKeyboardFocus();
    // Focus and placing arrive while messages are pumped, so both are awaited. Until placed is
    // set, the visual's position is not one to aim at.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return view.hasKeyboardFocus (false) && view.getVisual (0).placed; }, 3000));

    const auto onScreen = [&] (juce::Point<float> local) { return view.localPointToGlobal (local).roundToInt(); };
    // Read afresh at each call, because the circle moves during the test.
    const auto centre = [&] { return juce::Point<float> (view.getVisual (0).x, view.getVisual (0).y); };
    const auto spread = [&] { return trackState::rawValue (p, "spread"); };

    // The wheel: one notch up adds 5 %; a horizontal scroll does nothing.
    input.moveTo (onScreen (centre()));
    veltrane::test::pumpMessages (100);
    // X11 reports the wheel as buttons: 4 is one notch up, 6 and 7 are left and right.
    input.click (4);
    // Waits for any change and checks the amount afterwards, so a wrong step fails with its value
    // instead of a timeout.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return spread() != 100.0f; }, 2000));
    EXPECT_FLOAT_EQ (spread(), 105.0f);
    input.click (6);
    input.click (7);
    // Nothing can be awaited when nothing should happen, so the test gives the events 200 ms to
    // arrive.
    veltrane::test::pumpMessages (200);
    EXPECT_FLOAT_EQ (spread(), 105.0f);

    // A double click on the circle centres it.
    input.click (1);
    input.click (1);
    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return trackState::rawValue (p, "x_pos") == 0.5f; }, 2000));

    // Keys go to the stage once a press gave it the focus.
    input.typeKey (veltrane::test::FakeInput::rightKey);
    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return std::abs (trackState::rawValue (p, "x_pos") - 0.525f) < 1.0e-4f; }, 2000));
    input.typeKey (veltrane::test::FakeInput::leftKey, { veltrane::test::FakeInput::shiftKey });
    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return std::abs (trackState::rawValue (p, "x_pos") - 0.52f) < 1.0e-4f; }, 2000));

    // A double click on the label opens the rename editor; typed text and Return rename.
    veltrane::test::pumpMessages (600);
    // Read after the pause, which gives the circle time to follow the key steps and keeps the next
    // two clicks apart from the earlier pair.
    const auto v = view.getVisual (0);
    input.moveTo (onScreen ({ v.x, v.y - v.radius - 16.0f }));
    veltrane::test::pumpMessages (100);
    input.click (1);
    input.click (1);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return view.getRenameEditor() != nullptr && view.getRenameEditor()->hasKeyboardFocus (false); }, 2000));
    for (auto key : { 0x76ul, 0x6ful, 0x78ul })   // "vox" replaces the selected name
        input.typeKey (key);
    input.typeKey (veltrane::test::FakeInput::returnKey);
    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return p.getTrackName() == "vox"; }, 2000)) << p.getTrackName();
    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return view.getRenameEditor() == nullptr; }, 2000));
}

TEST_F (Interaction, HoverSetsTheTooltipByPartAndClearsItOffTheCircles)
{
    auto& p = addTrack ({ "A", 0xffe0609a, 0.5f });
    tick (8);
    const auto v = visualOf (p);
    const auto c = centreOf (p);
    const juce::String circleTip = "Drag to pan and set the level. Wheel: spread. Double-click: centre. Right-click: options. "
                                   "Ctrl+click or drag around circles: select several.";

    const struct { juce::Point<float> at; juce::String tip; } table[] = {
        { c, circleTip },
        { c.translated (v.handleOffset, 0.0f), "Drag to set the stereo spread. Double-click: 100%." },
        { { v.x, v.y - v.radius - 16.0f }, "Double-click to rename" },
        { { 30.0f, 700.0f }, "" },
    };

    for (const auto& row : table)
    {
        view->mouseMove (mouseAt (row.at));
        EXPECT_EQ (view->getTooltip(), row.tip) << row.at.toString();
    }

    // The badge is reached by way of the circle, with eight animation steps in between for the
    // hover to take effect.
    view->mouseMove (mouseAt (c));
    tick (8);
    view->mouseMove (mouseAt (view->getBadgeBounds (visualOf (p)).getCentre()));
    EXPECT_EQ (view->getTooltip(), "Bypass this track");

    // In frequency mode a drag does not set the level, so the tip is the same text without those
    // words and starts "Drag to pan. Wheel: spread."
    ui->settings.setValue ("heightIsLevel", false);
    view->mouseMove (mouseAt (c));
    EXPECT_EQ (view->getTooltip(), circleTip.replace (" and set the level", ""));

    ui->settings.setValue ("tooltips", false);
    view->mouseMove (mouseAt (c));
    EXPECT_EQ (view->getTooltip(), "");

    // Leaving the stage puts the hover back to a default Hit, the same as pointing at nothing.
    view->mouseExit (mouseAt ({ 1.0f, 1.0f }));
    EXPECT_EQ (view->getHover(), StageView::Hit());
}

//==============================================================================
// A stage in a real window on the private X server, driven by XTest: what the user's hands do.
namespace
{
using veltrane::test::FakeInput;
using veltrane::test::pumpMessages;
using veltrane::test::pumpUntil;

// Holds its own processors, view and pointer, for tests that go through a real window. Unlike the
// fixture it leaves the view's timer running, so positions change while messages are pumped and a
// test has to wait for them. The constructor does not wait: call ready() before the first input.
struct StageOnScreen
{
    juce::SharedResourcePointer<UiShared> ui;
    juce::SharedResourcePointer<InstanceHub> hub;
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;
    std::unique_ptr<StageView> view;
    FakeInput input;

    StageOnScreen (std::initializer_list<float> pans)
    {
        ui->settings.setValue ("heightIsLevel", true);
        ui->settings.setValue ("circleScale", 1.0);

        for (auto pan : pans)
        {
            processors.push_back (std::make_unique<VeltraneProcessor>());
            auto& p = *processors.back();
            p.setTrackName ("Track " + juce::String ((int) processors.size()), true);
            p.setParameterValueWithGesture ("x_pos", pan);
            p.setParameterValueWithGesture ("trackGain", 0.0f);
            p.setParameterValueWithGesture ("spread", 100.0f);
        }

        view = std::make_unique<StageView> (*hub, *ui);
        view->setBounds (100, 100, 800, 500);
        view->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        view->setVisible (true);
    }

    // An open menu is closed while the stage that opened it still exists, and the view goes before
    // the processors it shows. The pump lets messages left by the closed windows be handled before
    // the next test.
    ~StageOnScreen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        view.reset();
        processors.clear();
        pumpMessages (50);
    }

    // False when the window does not show, get the keyboard or place its circles in time. The last
    // visual stands for the rest, and the index size() - 1 asks for at least one track.
    bool ready()
    {
        if (! pumpUntil ([&] { return view->isShowing(); }, 3000))
            return false;

        view->grabKeyboardFocus();
        return pumpUntil ([&] { return view->hasKeyboardFocus (false) && view->getVisual ((int) processors.size() - 1).placed; }, 3000);
    }

    VeltraneProcessor& track (int i) { return *processors[(size_t) i]; }

    juce::Point<float> centreOf (int i) const { return { view->getVisual (i).x, view->getVisual (i).y }; }
    juce::Point<float> labelOf (int i) const { return { view->getVisual (i).x, view->getVisual (i).y - view->getVisual (i).radius - 16.0f }; }
    juce::Point<int> onScreen (juce::Point<float> local) const { return view->localPointToGlobal (local).roundToInt(); }

    // The pointer goes there and the stage has seen it arrive.
    bool hover (juce::Point<float> local)
    {
        // The positions are compared in the stage's own rounded coordinates, so success means that
        // the framework has the pointer at this very pixel. The result is false after 2 s without
        // it.
        input.moveTo (onScreen (local));
        return pumpUntil ([&] { return view->getMouseXYRelative() == local.roundToInt(); }, 2000);
    }

    // Moves in steps of 5 px, as a hand does, each step seen by the framework.
    void dragBy (juce::Point<float> from, juce::Point<float> by)
    {
        // One step for each 5 px of the longer axis, and at least one: 50 px take 10 steps, while
        // 2, 1 rounds to 0 and is sent as a single move.
        const auto steps = juce::jmax (1, juce::roundToInt (juce::jmax (std::abs (by.x), std::abs (by.y)) / 5.0f));

        for (int i = 1; i <= steps; ++i)
        {
            // Measured from the start and not from the last step, so rounding to pixels does not
            // add up and the last move lands on from + by.
            input.moveTo (onScreen (from + by * ((float) i / (float) steps)));
            pumpMessages (15);
        }
    }

    static float plain (const VeltraneProcessor& p, const char* id) { return trackState::rawValue (p, id); }

    // Null both when no field is open and when it is open without the keyboard; the tests wait for
    // getRenameEditor() first to tell the two apart.
    juce::TextEditor* focusedRenameEditor() const
    {
        auto* editor = view->getRenameEditor();
        return editor != nullptr && editor->hasKeyboardFocus (false) ? editor : nullptr;
    }
};

// The item of the open popup menu that shows this text, or null.
juce::Component* findMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();

    // The item components are of a class internal to JUCE, so they are recognised by their
    // window's name and by the title they give to accessibility clients. The pointer belongs to
    // the menu window and is not to be kept once that closes.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu" && window->isShowing())
            for (auto* item : window->getChildren())
                if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                    return item;

    return nullptr;
}
} // namespace

// With Ctrl or Shift held at the press, a drag moves the circle at a fifth of the pointer's
// speed and selects it as a plain press would; a press that stays within 3 px toggles it.
TEST (StageWindow, CtrlOrShiftPressDragsFinelyAndTogglesOnlyAsAClick)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    StageOnScreen s ({ 0.3f, 0.7f });
    ASSERT_TRUE (s.input.isAvailable()) << "no XTest";
    ASSERT_TRUE (s.ready());
    auto& a = s.track (0);
    auto& b = s.track (1);
    const auto stageWidth = s.view->getStageBounds().getWidth();

    // Both keys drag and both click. The jitter of 2, 1 is about 2.24 px long and so within the
    // limit for a click.
    const struct { unsigned long key; juce::Point<float> by; bool isClick; const char* what; } table[] = {
        { FakeInput::shiftKey, { 50.0f, 0.0f }, false, "Shift drag" },
        { FakeInput::controlKey, { 50.0f, 0.0f }, false, "Ctrl drag" },
        { FakeInput::controlKey, { 2.0f, 1.0f }, true, "Ctrl click, a little jitter" },
        { FakeInput::shiftKey, { 0.0f, 0.0f }, true, "Shift click" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        a.setParameterValueWithGesture ("x_pos", 0.3f);
        a.setParameterValueWithGesture ("trackGain", 0.0f);
        // Each row starts with b as the whole selection, so a toggle gives b and a with the focus
        // still on b, and a drag gives a alone.
        s.view->setSelection ({ &b }, &b);
        // The running animation takes the circle back to 0.3; in a row that follows a drag, aiming
        // earlier would use the old place.
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (s.centreOf (0).x - (s.view->getStageBounds().getX() + 0.3f * stageWidth)) < 0.1f; }));

        const auto from = s.centreOf (0);
        ASSERT_TRUE (s.hover (from));
        // The key goes down before the button and comes up after it, so both the press and the
        // release carry it.
        s.input.key (row.key, true);
        pumpMessages (50);
        s.input.button (1, true);
        ASSERT_TRUE (pumpUntil ([&] { return s.view->isMouseButtonDown(); }, 2000));
        s.dragBy (from, row.by);
        s.input.button (1, false);
        s.input.key (row.key, false);
        ASSERT_TRUE (pumpUntil ([&] { return ! s.view->isMouseButtonDown(); }, 2000));
        pumpMessages (50);

        if (row.isClick)
        {
            EXPECT_FLOAT_EQ (StageOnScreen::plain (a, "x_pos"), 0.3f) << "a toggle moves nothing";
            EXPECT_EQ (s.view->selection, juce::Array<VeltraneProcessor*> ({ &b, &a }));
            EXPECT_EQ (s.view->focused, &b);
        }
        else
        {
            // The drag counts for a fifth: 50 px act as 10, which divided by the stage's width
            // give the change in pan.
            EXPECT_NEAR (StageOnScreen::plain (a, "x_pos"), 0.3f + 0.2f * row.by.x / stageWidth, 1.0e-3f);
            EXPECT_NEAR (StageOnScreen::plain (a, "trackGain"), 0.0f, 0.05f);
            EXPECT_EQ (s.view->selection, juce::Array<VeltraneProcessor*> ({ &a })) << "a drag selects as a plain press does";
            EXPECT_EQ (s.view->focused, &a);
        }

        EXPECT_TRUE (s.view->getDragItems().isEmpty());

        // The next press must not count as the second click of a double click.
        pumpMessages (600);
    }
}

// "Rename..." chosen with a real click. The click moves the X focus to the menu's window, and
// when the framework has seen the stage's window lose it before the choice arrives (1 in 3
// times, when press and release come together), the window's return of focus later hands
// the keyboard back to the stage behind the rename field's back. Holding the button until
// that loss was seen makes that order certain; the last round lets it happen as it comes.
TEST (StageWindow, RenameChosenFromTheMenuOwnsTheKeyboard)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    StageOnScreen s ({ 0.5f });
    ASSERT_TRUE (s.input.isAvailable()) << "no XTest";
    ASSERT_TRUE (s.ready());
    auto& p = s.track (0);

    // A new name each round, so a match shows that this round's typing arrived and not an earlier
    // one's.
    const char* names[] = { "Lead vox", "Bass DI", "Kick In", "Pads" };

    for (int round = 0; round < (int) std::size (names); ++round)
    {
        const auto waitForFocusLoss = round < (int) std::size (names) - 1;
        SCOPED_TRACE (names[round]);

        ASSERT_TRUE (s.hover (s.centreOf (0)));
        s.input.click (3);
        juce::Component* item = nullptr;
        // The condition stores what it finds, so when the wait succeeds item is the live component
        // of the open menu.
        ASSERT_TRUE (pumpUntil ([&] { return (item = findMenuItem ("Rename...")) != nullptr; }, 3000)) << "no menu";
        pumpMessages (300); // a menu ignores a release in its first 250 ms

        s.input.moveTo (item->getScreenBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return item->isMouseOver (false); }, 2000));
        s.input.button (1, true);

        if (waitForFocusLoss)
        {
            // No focused component in the framework means that the stage's window has been told of
            // its loss. The button is still down, so the choice cannot have been made yet.
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }, 2000))
                << "the stage's window never lost the focus to the menu";
            pumpMessages (50);
        }

        s.input.button (1, false);
        ASSERT_TRUE (pumpUntil ([&] { return s.view->getRenameEditor() != nullptr; }, 2000)) << "no rename field";
        pumpMessages (300); // every focus event of the round trip has arrived
        // Checked after the pause on purpose: a field that opened with the keyboard and then lost
        // it would pass an earlier look.
        ASSERT_NE (s.focusedRenameEditor(), nullptr) << "the field shows without the keyboard";

        s.input.typeText (names[round]);
        s.input.typeKey (FakeInput::returnKey);
        EXPECT_TRUE (pumpUntil ([&] { return p.getTrackName() == names[round]; }, 3000)) << p.getTrackName();
        EXPECT_TRUE (pumpUntil ([&] { return s.view->getRenameEditor() == nullptr; }, 2000));
        pumpMessages (600);
    }
}

// A double click on the label of a window that another window had taken the focus from (the
// host's, say): the window's focus comes back after the field has opened.
TEST (StageWindow, RenameFromALabelDoubleClickOwnsTheKeyboardWhenTheWindowRegainsFocus)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    StageOnScreen s ({ 0.5f });
    ASSERT_TRUE (s.input.isAvailable()) << "no XTest";
    ASSERT_TRUE (s.ready());
    auto& p = s.track (0);

    // A window that takes no keyboard focus of the framework's own, like a host's.
    juce::Component elsewhere;
    elsewhere.setWantsKeyboardFocus (false);
    // The stage covers x from 100 to 900, so a window that starts at 950 leaves it uncovered and
    // can be clicked beside it.
    elsewhere.setBounds (950, 100, 200, 200);
    elsewhere.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    elsewhere.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return elsewhere.isShowing(); }, 3000));

    for (const auto* name : { "Room L", "Room R", "Overheads" })
    {
        SCOPED_TRACE (name);
        // The click takes the X focus from the stage's window. As this component does not want the
        // keyboard, the framework is left with no focused component, which is the state each round
        // needs before the double click.
        s.input.click (elsewhere.getScreenBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }, 2000));
        pumpMessages (100);

        // The double click starts while the stage's window is without the focus, so the field can
        // open before the focus returns. The label's position is read again in each round.
        s.input.doubleClick (s.onScreen (s.labelOf (0)));
        ASSERT_TRUE (pumpUntil ([&] { return s.view->getRenameEditor() != nullptr; }, 2000)) << "no rename field";
        pumpMessages (300);
        ASSERT_NE (s.focusedRenameEditor(), nullptr) << "the field shows without the keyboard";

        s.input.typeText (name);
        s.input.typeKey (FakeInput::returnKey);
        EXPECT_TRUE (pumpUntil ([&] { return p.getTrackName() == name; }, 3000)) << p.getTrackName();
        EXPECT_TRUE (pumpUntil ([&] { return s.view->getRenameEditor() == nullptr; }, 2000));
        pumpMessages (600);
    }
}

// The editor grows to 140 % while a circle is dragged: the stage's own coordinates change
// under a pointer that stays where it is, and a purely rightward drag must move only the pan,
// by what the pointer covered at each size.
TEST (StageWindow, ARescaleMidDragKeepsTheDragInTheStagesOwnUnits)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    // Room for the editor at 140 %.
    VELTRANE_RUN_UNDER_X_ON ("2400x1500x24");

    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    ui->settings.setValue ("heightIsLevel", true);
    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";

    VeltraneProcessor p;
    p.setParameterValueWithGesture ("x_pos", 0.3f);
    p.setParameterValueWithGesture ("trackGain", -6.0f);

    auto editor = std::make_unique<VeltraneEditor> (p);
    // Fixes the starting size, so that 1.4 is the one change of scale during the drag.
    editor->setScale (1.0f);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto& view = editor->body.stageArea.view;
    ASSERT_TRUE (pumpUntil ([&] { return view.isShowing() && view.getVisual (0).placed; }, 3000));

    // mat00 is the horizontal factor of the body's transform: how far one unit of the stage
    // reaches in the editor's window.
    const auto scaleNow = [&] { return editor->body.getTransform().mat00; };
    const auto stageWidth = view.getStageBounds().getWidth();
    const auto before = scaleNow();
    // A screen position. The later moves keep its y, so any change in level would come from the
    // rescale and not from the hand.
    const auto from = view.localPointToGlobal (juce::Point<float> (view.getVisual (0).x, view.getVisual (0).y)).roundToInt();

    input.moveTo (from);
    ASSERT_TRUE (pumpUntil ([&] { return view.isMouseOver(); }, 2000));
    pumpMessages (50);
    input.button (1, true);
    ASSERT_TRUE (pumpUntil ([&] { return view.isMouseButtonDown() && view.getPressed().index == 0; }, 2000));

    // Takes a distance in screen pixels and covers it in steps of 5, so by has to be a multiple of
    // 5 to be reached exactly: 60 gives twelve moves.
    const auto moveRight = [&] (int fromX, int by)
    {
        for (int x = 5; x <= by; x += 5)
        {
            input.moveTo ({ fromX + x, from.y });
            pumpMessages (15);
        }
    };

    moveRight (from.x, 60);
    // The pan moves in steps of 0.005.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (StageOnScreen::plain (p, "x_pos") - (0.3f + 60.0f / before / stageWidth)) < 3.0e-3f; }, 2000));

    editor->setScale (1.4f);
    // Waits for the native window itself, since the component can have its new size before the
    // window system has followed.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getPeer() != nullptr && editor->getPeer()->getBounds().getWidth() == VeltraneEditor::windowSizeFor (1.4f).x; }, 3000));
    pumpMessages (100);
    const auto after = scaleNow();
    ASSERT_GT (after, before * 1.3f);

    moveRight (from.x + 60, 60);
    input.button (1, false);
    ASSERT_TRUE (pumpUntil ([&] { return ! view.isMouseButtonDown(); }, 2000));

    // In stage units the pointer's y changes with the scale although the hand kept its height. The
    // level has to stay at -6 dB all the same.
    EXPECT_NEAR (StageOnScreen::plain (p, "trackGain"), -6.0f, 0.05f) << "the level jumped";
    // Each half counts at its own scale. With scales of 1 and 1.4 that would be 60 + 42.9 = 102.9
    // units; taking the second 60 at the old scale would give 120.
    EXPECT_NEAR (StageOnScreen::plain (p, "x_pos"), 0.3f + (60.0f / before + 60.0f / after) / stageWidth, 3.0e-3f);

    editor->removeFromDesktop();
    editor.reset();
    pumpMessages (50);
}

// The same choice in the editor's own window, where the stage sits inside the editor: there
// the window's returning focus goes back to the stage without telling the field, which used to
// stay open with typing going nowhere.
TEST (StageWindow, RenameChosenFromTheMenuInTheEditorOwnsTheKeyboard)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    veltrane::test::ScopedTempHome home;
    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";

    VeltraneProcessor p;
    p.setTrackName ("Gtr", true);
    auto editor = std::make_unique<VeltraneEditor> (p);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto& view = editor->body.stageArea.view;
    ASSERT_TRUE (pumpUntil ([&] { return view.isShowing() && view.getVisual (0).placed; }, 3000));

    for (const auto* name : { "Gtr L", "Gtr R" })
    {
        SCOPED_TRACE (name);
        input.moveTo (view.localPointToGlobal (juce::Point<float> (view.getVisual (0).x, view.getVisual (0).y)).roundToInt());
        ASSERT_TRUE (pumpUntil ([&] { return view.isMouseOver(); }, 2000));
        input.click (3);
        juce::Component* item = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (item = findMenuItem ("Rename...")) != nullptr; }, 3000)) << "no menu";
        pumpMessages (300);

        input.moveTo (item->getScreenBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return item->isMouseOver (false); }, 2000));
        input.button (1, true);
        // Both rounds hold the button until the framework has seen the focus go, so the choice
        // arrives after the loss in each of them.
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }, 2000));
        pumpMessages (50);
        input.button (1, false);

        ASSERT_TRUE (pumpUntil ([&] { return view.getRenameEditor() != nullptr; }, 2000)) << "no rename field";
        pumpMessages (300);
        // Two separate checks: a field that closed again and one that is open without the keyboard
        // fail with different messages.
        ASSERT_NE (view.getRenameEditor(), nullptr) << "the field closed by itself";
        ASSERT_TRUE (view.getRenameEditor()->hasKeyboardFocus (false)) << "the field shows without the keyboard";

        // Key events go to the window that holds the X focus, so the matching name below shows
        // that the typing got through to the field.
        input.typeText (name);
        input.typeKey (FakeInput::returnKey);
        EXPECT_TRUE (pumpUntil ([&] { return p.getTrackName() == name; }, 3000)) << p.getTrackName();
        EXPECT_TRUE (pumpUntil ([&] { return view.getRenameEditor() == nullptr; }, 2000));
        pumpMessages (600);
    }

    editor->removeFromDesktop();
    editor.reset();
    pumpMessages (50);
}
