/*
 * Tests a knob against parameters of a real processor: the slider, the value box and the parameter
 * must agree whichever of them changes first. The fixture's tests call the mouse and editor
 * methods directly and pump messages where the framework finishes its work later. A listener on
 * the parameter plays the host and fails the test as soon as a change falls outside a gesture or
 * gestures nest. The last test repeats the typing through a real window, with keys and clicks sent
 * by X, because there the framework itself decides the order in which the editor closes.
 */
#include "engine/VeltraneProcessor.h"
#include "ui/Knob.h"
#include "ui/Theme.h"

#include "support/FakeInput.h"
#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using cstl::ui::Knob;
using veltrane::test::FakeInput;
using veltrane::test::leftButton;
using veltrane::test::makeMouseEvent;

namespace
{
/** Watches one parameter the way a host would: fails on a gesture begun inside another, on
    an end without a begin and on a value change outside a gesture; counts the gestures that
    carried a change. */
struct GestureWatch : juce::AudioProcessorParameter::Listener
{
    // Registered for the lifetime of this object and removed again in the destructor, so the
    // parameter must outlive the watch. A test creates the watch after its preparing changes, or
    // their gestures would be counted too.
    explicit GestureWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureWatch() override { parameter.removeListener (this); }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            EXPECT_FALSE (open) << "a gesture began inside another";
            open = true;
            // Each gesture starts afresh, so that a change in an earlier one is not credited to
            // this one.
            changedInGesture = false;
            ++begins;
        }
        else
        {
            EXPECT_TRUE (open) << "a gesture ended that had not begun";
            open = false;
            ++ends;
            // Counted at the end, since only then is it known whether the gesture carried a
            // change. A press and release without a move adds to begins and ends but not to this
            // count.
            gesturesWithChanges += changedInGesture ? 1 : 0;
        }
    }

    // The index and the normalised value are ignored; only the moment of the change matters.
    void parameterValueChanged (int, float) override
    {
        EXPECT_TRUE (open) << "the value changed outside a gesture";
        changedInGesture = true;
    }

    juce::AudioProcessorParameter& parameter;
    bool open = false, changedInGesture = false;
    int begins = 0, ends = 0, gesturesWithChanges = 0;
};

class KnobTest : public ::testing::Test
{
protected:
    // Declared before the processor, so it is set up first and removed last: the processor is
    // created and destroyed inside the temporary home.
    veltrane::test::ScopedTempHome home;
    VeltraneProcessor processor;

    // The id must name an existing parameter, because the pointer found is dereferenced directly.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }

    // The value in the parameter's own units, such as 120 for 120 %, not the normalised 0 to 1;
    // for a choice it is the index.
    float plainValue (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    std::unique_ptr<Knob> makeKnob (const juce::String& id, bool bipolar = false)
    {
        auto knob = std::make_unique<Knob> (processor.apvts, id, "Caption", bipolar);
        // With the value box showing, this size gives the slider 80 x 58 px. The mouse helpers
        // rely on that for their press point.
        knob->setBounds (0, 0, 80, 100);
        return knob;
    }

    // Types into the box and leaves it with Return, which the editor reports through the
    // message queue and the label handles in the framework's order.
    static void type (Knob& knob, const juce::String& text)
    {
        knob.valueBox.showEditor();
        auto* editor = knob.valueBox.getCurrentTextEditor();
        // A failed assertion here leaves only this helper, not the test that called it; the test
        // is marked as failed and goes on.
        ASSERT_NE (editor, nullptr);
        // The text is set without a change message; the Return below is what commits it.
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (veltrane::test::pumpUntil ([&knob] { return ! knob.valueBox.isBeingEdited(); }, 2000));
    }

    static void dragRight (Knob& knob, float pixels)
    {
        // The centre of the 80 x 58 slider.
        const juce::Point<float> press (40.0f, 29.0f);
        auto& s = knob.slider;
        s.mouseDown (makeMouseEvent (s, press));

        // Three drag events at a third, two thirds and the whole of the distance. For 24 px they
        // lie at 8, 16 and 24 px, so a test can expect one change for each of them.
        for (int i = 1; i <= 3; ++i)
            s.mouseDrag (makeMouseEvent (s, press + juce::Point<float> (pixels * (float) i / 3.0f, 0.0f), leftButton(), 1, press));

        s.mouseUp (makeMouseEvent (s, press + juce::Point<float> (pixels, 0.0f), leftButton(), 1, press));
    }

    static void doubleClick (Knob& knob)
    {
        // The framework's order: press, release, press, release, then the double-click.
        auto& s = knob.slider;
        const juce::Point<float> at (40.0f, 29.0f);
        s.mouseDown (makeMouseEvent (s, at, leftButton(), 1));
        s.mouseUp (makeMouseEvent (s, at, leftButton(), 1));
        s.mouseDown (makeMouseEvent (s, at, leftButton(), 2));
        s.mouseUp (makeMouseEvent (s, at, leftButton(), 2));
        s.mouseDoubleClick (makeMouseEvent (s, at, leftButton(), 2));
    }
};
} // namespace

TEST_F (KnobTest, SetsUpAKnobOnTheParameter)
{
    auto knob = makeKnob ("x_pos", true);
    auto& s = knob->slider;

    EXPECT_EQ (knob->getParameter(), &parameter ("x_pos"));
    EXPECT_EQ (knob->label, "Caption");
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
    // These are 1.25 and 2.75 times pi: the knob turns through 270 degrees, with the gap at the
    // bottom.
    EXPECT_NEAR (s.getRotaryParameters().startAngleRadians, 3.9269908f, 1.0e-5f);
    EXPECT_NEAR (s.getRotaryParameters().endAngleRadians, 8.6393798f, 1.0e-5f);
    EXPECT_TRUE (s.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (s.getMouseDragSensitivity(), 240);
    EXPECT_TRUE ((bool) s.getProperties()["bipolar"]);
    EXPECT_TRUE (s.isScrollWheelEnabled());
    // The middle of the range, which the box shows as the text "C" and not as a number.
    EXPECT_EQ (s.getValue(), 0.5);
    EXPECT_EQ (knob->valueBox.getText(), "C");
    EXPECT_TRUE (s.isVisible() && knob->valueBox.isVisible());
}

TEST_F (KnobTest, ADragIsOneGestureAndTheBoxFollows)
{
    auto knob = makeKnob ("spread");
    GestureWatch watch (parameter ("spread"));
    int changes = 0;
    // Also checks the order: when the callback runs, the box must already show the new value.
    knob->onChange = [&] { ++changes; EXPECT_EQ (knob->valueBox.getText(), parameter ("spread").getCurrentValueAsText()); };

    dragRight (*knob, 24.0f); // a tenth of 0 to 200 %

    // 24 of 240 px are a tenth of the 200 % range, so the default of 100 % rises by 20.
    EXPECT_FLOAT_EQ (plainValue ("spread"), 120.0f);
    EXPECT_EQ (knob->valueBox.getText(), "120%");
    EXPECT_EQ (watch.begins, 1);
    EXPECT_EQ (watch.ends, 1);
    EXPECT_EQ (changes, 3);
}

TEST_F (KnobTest, ATypedValueIsOneGestureAndLandsOnTheParameter)
{
    auto knob = makeKnob ("trackGain");
    GestureWatch watch (parameter ("trackGain"));
    // Cleared so that the last check proves that typing stamps the slider, just as a press does.
    knob->slider.lastInteractionMs = 0;

    type (*knob, "-6.04");

    // The box shows the parameter's own text of the value set, not what was typed.
    EXPECT_NEAR (plainValue ("trackGain"), -6.0f, 1.0e-4f);
    EXPECT_EQ (knob->valueBox.getText(), "-6.0 dB");
    EXPECT_EQ (watch.begins, 1);
    EXPECT_EQ (watch.ends, 1);
    EXPECT_GT (knob->slider.lastInteractionMs, 0u);
}

TEST_F (KnobTest, UndoTakesBackATypedValueAsOneStep)
{
    auto knob = makeKnob ("spread");

    // The parameter state writes its tree late: let each change settle into the history.
    dragRight (*knob, 24.0f);
    // Without this wait the drag and the typed value could end up in the same undo step, and undo
    // would then go back past 120 %.
    veltrane::test::pumpMessages (700);
    type (*knob, "150");
    veltrane::test::pumpMessages (700);
    ASSERT_FLOAT_EQ (plainValue ("spread"), 150.0f);

    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (plainValue ("spread"), 120.0f);
    EXPECT_EQ (knob->valueBox.getText(), "120%");
}

TEST_F (KnobTest, TypedChoicesPickTheFirstChoiceBeginningWithTheText)
{
    // The match ignores case and surrounding spaces. "1" picks 12 dB/oct because that is the first
    // choice beginning with it. Each choice begins with an empty text, so that one picks the first
    // in the list, 6 dB/oct. A refused text opens no gesture, and the box returns to the current
    // choice.
    const struct { const char* typed; const char* shown; int gestures; } table[] = {
        { "12", "12 dB/oct", 1 },
        { "12 DB/OCT", "12 dB/oct", 1 },
        { "1", "12 dB/oct", 1 },
        { "4", "48 dB/oct", 1 },
        { "  36 ", "36 dB/oct", 1 },
        { "", "6 dB/oct", 1 },
        { "steep", "24 dB/oct", 0 }, // names no choice: refused, nothing changes
        { "96 dB/oct", "24 dB/oct", 0 },
    };

    for (const auto& row : table)
    {
        // Done for each row before the watch exists, so that each starts from 24 dB/oct and this
        // gesture is not counted.
        processor.setParameterValueWithGesture ("sidesHpfSlope", 3.0f); // "24 dB/oct"
        auto knob = makeKnob ("sidesHpfSlope");
        GestureWatch watch (parameter ("sidesHpfSlope"));

        type (*knob, row.typed);

        EXPECT_EQ (parameter ("sidesHpfSlope").getCurrentValueAsText(), row.shown) << '"' << row.typed << '"';
        EXPECT_EQ (knob->valueBox.getText(), row.shown) << '"' << row.typed << '"';
        EXPECT_EQ (watch.begins, row.gestures) << '"' << row.typed << '"';
        EXPECT_EQ (watch.ends, row.gestures);
    }
}

TEST_F (KnobTest, DoubleClickAndAltClickResetToTheSnappedDefaultInOneGesture)
{
    // Q's default 0.707 is not on its 0.01 grid; the reset goes to the legal 0.71.
    auto knob = makeKnob ("sidesHpfQ");
    EXPECT_TRUE (knob->slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob->slider.getDoubleClickReturnValue(), 0.71, 1.0e-6);

    // Both ways of resetting run on the same knob, so the second pass also shows that the first
    // left no gesture open.
    for (const bool altClick : { false, true })
    {
        // Moves the value away from the default, or the reset would have nothing to change.
        processor.setParameterValueWithGesture ("sidesHpfQ", 1.5f);
        GestureWatch watch (parameter ("sidesHpfQ"));

        if (altClick)
        {
            // Holding on after an Alt-click and moving changes nothing more.
            const juce::Point<float> at (40.0f, 29.0f);
            const auto alt = leftButton (juce::ModifierKeys::altModifier);
            knob->slider.mouseDown (makeMouseEvent (knob->slider, at, alt));
            knob->slider.mouseDrag (makeMouseEvent (knob->slider, at + juce::Point<float> (30.0f, 0.0f), alt, 1, at));
            knob->slider.mouseUp (makeMouseEvent (knob->slider, at + juce::Point<float> (30.0f, 0.0f), alt, 1, at));
        }
        else
        {
            doubleClick (*knob);
        }

        EXPECT_NEAR (plainValue ("sidesHpfQ"), 0.71f, 1.0e-6f) << altClick;
        EXPECT_EQ (knob->valueBox.getText(), "0.71");
        // Only gestures that carried a change are counted, because the plain presses of a
        // double-click can open gestures that change nothing. The next line still requires that
        // each one begun has ended.
        EXPECT_EQ (watch.gesturesWithChanges, 1) << altClick;
        EXPECT_EQ (watch.begins, watch.ends);
    }
}

TEST_F (KnobTest, TheBoxShowsChangesFromElsewhereButNotWhileTheUserTypes)
{
    auto knob = makeKnob ("spread");
    int changes = 0;
    knob->onChange = [&changes] { ++changes; };

    processor.setParameterValueWithGesture ("spread", 50.0f);
    EXPECT_EQ (knob->valueBox.getText(), "50%");
    EXPECT_EQ (knob->slider.getValue(), 50.0);
    // The callback reports changes made elsewhere too, not only those the user makes on the knob.
    EXPECT_EQ (changes, 1);

    knob->valueBox.showEditor();
    processor.setParameterValueWithGesture ("spread", 70.0f);
    // The open editor keeps its text although the parameter is now at 70, so the user's typing is
    // not overwritten.
    EXPECT_EQ (knob->valueBox.getCurrentTextEditor()->getText(), "50%");

    // Leaving the editor without a change shows where the parameter is now.
    knob->valueBox.hideEditor (true);
    EXPECT_EQ (knob->valueBox.getText(), "70%");
}

TEST_F (KnobTest, LaysOutCaptionBoxAndKnob)
{
    // In the first row the caption takes the lowest 16 of 100 px and leaves 84 for the box and the
    // slider. The box keeps its height of 20 even without room: at a height of 30 only 14 px are
    // left above the caption, and the box is centred on 7 and starts at -3. The slider's height
    // then stops at 0. Without a box the slider gets all 84 px.
    const struct { int w, h; bool box; juce::Rectangle<int> label, valueBox, slider; } table[] = {
        { 80, 100, true, { 0, 84, 80, 16 }, { 1, 63, 78, 20 }, { 0, 0, 80, 58 } },
        { 60, 30, true, { 0, 14, 60, 16 }, { 0, -3, 60, 20 }, { 0, 0, 60, 0 } },
        { 80, 100, false, { 0, 84, 80, 16 }, {}, { 0, 0, 80, 84 } },
        { 80, 10, true, { 0, 0, 80, 10 }, { 1, -10, 78, 20 }, { 0, 0, 80, 0 } },
    };

    for (const auto& row : table)
    {
        Knob knob (processor.apvts, "spread", "Spread", false);
        // Set before the size, because the layout runs when the size changes and depends on
        // whether the box is visible.
        knob.valueBox.setVisible (row.box);
        knob.setSize (row.w, row.h);

        EXPECT_EQ (knob.getLabelArea(), row.label) << row.w << " x " << row.h;
        EXPECT_EQ (knob.slider.getBounds(), row.slider) << row.w << " x " << row.h;

        // A hidden box gets no check, as its bounds do not matter.
        if (row.box)
        {
            EXPECT_EQ (knob.valueBox.getBounds(), row.valueBox) << row.w << " x " << row.h;
        }
    }
}

TEST_F (KnobTest, PaintsTheCaptionDimmedWhenDisabled)
{
    juce::Component parent;
    auto knob = makeKnob ("spread");
    // The knob is disabled through its parent, so the test covers the inherited state and not just
    // the knob's own flag.
    parent.addAndMakeVisible (*knob);
    const auto caption = knob->getLabelArea().toFloat();

    // Letter edges are blended with the background; the brightest pixel comes closest to the pure
    // text colour.
    const auto enabled = veltrane::test::renderComponent (*knob, 4.0f).brightestPixel (caption);
    EXPECT_TRUE (veltrane::test::coloursNear (enabled, cstl::ui::colours::knobLabel, 8));

    parent.setEnabled (false);
    const auto disabled = veltrane::test::renderComponent (*knob, 4.0f).brightestPixel (caption);
    EXPECT_TRUE (veltrane::test::coloursNear (disabled, cstl::ui::colours::textDim, 8));
}

TEST_F (KnobTest, AnUnknownParameterIdGivesAnInertKnob)
{
    // Taken before the knob exists, so the comparison at the end also covers what building it
    // might change.
    const auto before = processor.captureParamsTree();
    auto knob = makeKnob ("noSuchParameter");

    EXPECT_EQ (knob->getParameter(), nullptr);
    EXPECT_FALSE (knob->slider.isDoubleClickReturnEnabled());
    EXPECT_TRUE (knob->valueBox.getText().isEmpty());

    // Each way of input is tried once. Typing must still close the editor, which the helper waits
    // for, and no other parameter may pick up the value.
    type (*knob, "12");
    dragRight (*knob, 24.0f);
    doubleClick (*knob);
    knob->slider.mouseWheelMove (makeMouseEvent (knob->slider, { 40.0f, 29.0f }, {}), veltrane::test::makeWheel (0.3f));

    EXPECT_TRUE (processor.captureParamsTree().isEquivalentTo (before));
}

TEST_F (KnobTest, DetachesBeforeItsSliderGoes)
{
    auto knob = makeKnob ("spread");
    knob.reset();

    // A change after the knob has gone reaches no slider.
    processor.setParameterValueWithGesture ("spread", 30.0f);
    EXPECT_FLOAT_EQ (plainValue ("spread"), 30.0f);
}

//==============================================================================
// Typed values through a real window: the framework closes the box's editor itself on
// Return, on a click elsewhere and on Escape, in its own order.
TEST (KnobTypedValues, ReturnOrAClickElsewhereCommitsWhatWasTypedAndEscapeDoesNot)
{
    VELTRANE_RUN_UNDER_X();

    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest extension";

    veltrane::test::ScopedTempHome home;
    VeltraneProcessor processor;

    enum class End { returnKey, clickElsewhere, escapeKey };
    // The value is in the parameter's own units: L30 is 0.5 - 0.30 / 2 = 0.35, and 36 dB/oct is
    // index 4 of the choices. In the Escape row both the value and the text stay at the default.
    const struct { const char* id; const char* typed; End end; float value; const char* shown; } table[] = {
        { "spread", "150", End::returnKey, 150.0f, "150%" },
        { "spread", "150", End::clickElsewhere, 150.0f, "150%" },
        { "trackGain", "-12.5", End::returnKey, -12.5f, "-12.5 dB" },
        { "x_pos", "L30", End::clickElsewhere, 0.35f, "L30" },
        { "sidesHpfSlope", "36", End::returnKey, 4.0f, "36 dB/oct" },
        { "spread", "150", End::escapeKey, 100.0f, "100%" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.id) + " \"" + row.typed + "\" " + juce::String ((int) row.end));

        auto& parameter = *processor.apvts.getParameter (row.id);
        // The rows share one processor, and several use the same parameter. Without this reset a
        // row could pass on the value left by the one before it.
        parameter.setValueNotifyingHost (parameter.getDefaultValue());
        const auto plainValue = [&] { return processor.apvts.getRawParameterValue (row.id)->load(); };

        juce::Component window, elsewhere;
        window.setBounds (100, 100, 300, 160);
        Knob knob (processor.apvts, row.id, "Caption", false);
        knob.setBounds (20, 20, 80, 100);
        // A plain component beside the knob, which gives the click elsewhere a target inside the
        // same window.
        elsewhere.setBounds (160, 20, 100, 100);
        window.addAndMakeVisible (knob);
        window.addAndMakeVisible (elsewhere);

        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return window.isShowing(); }, 3000));

        auto& box = knob.valueBox;
        input.doubleClick (box.getScreenBounds().getCentre());
        // Waits for the keyboard focus and not just for the editor, because keys sent earlier
        // would go to another component.
        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return box.getCurrentTextEditor() != nullptr
                                                             && box.getCurrentTextEditor()->hasKeyboardFocus (false); }, 3000))
            << "the double click opened no editor with the keyboard";

        // The editor opens with its text selected: the typing replaces it.
        input.typeText (row.typed);
        // The whole text must have arrived before the editor is closed, or only a part of it would
        // be committed.
        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return box.getCurrentTextEditor() != nullptr
                                                             && box.getCurrentTextEditor()->getText() == row.typed; }, 3000))
            << "the keys never reached the editor";

        if (row.end == End::returnKey)
            input.typeKey (FakeInput::returnKey);
        else if (row.end == End::escapeKey)
            input.typeKey (FakeInput::escapeKey);
        else
            input.click (elsewhere.getScreenBounds().getCentre());

        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return ! box.isBeingEdited(); }, 3000));
        // Lets messages still queued after the editor has closed run first, so that the checks see
        // the final state.
        veltrane::test::pumpMessages (100);

        EXPECT_NEAR (plainValue(), row.value, 1.0e-4f);
        EXPECT_EQ (box.getText(), juce::String (row.shown));
    }
}
