/*
 * Drives a slider with synthetic mouse events and reads its value, its drag callbacks and its
 * interaction time stamp. A common setup gives the sliders a range of 0 to 1 and a drag
 * sensitivity of 240 px, so 24 px is a tenth of a knob's travel. The drag helper turns a list of
 * relative moves into one press, a run of drag events and one release, and returns the value after
 * each move. The tests cover the slider's own incremental drag with its fine mode, the cases left
 * to the framework, and where presses and wheel moves end up.
 */
#include "ui/FineSlider.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using cstl::ui::FineSlider;
using veltrane::test::leftButton;
using veltrane::test::makeMouseEvent;
using veltrane::test::rightButton;

namespace
{
// One mouse move, relative to the one before it, and the value the slider should have after it.
// The drag helper never reads the expected value, so tests that check the result themselves pass
// 0.0 there.
struct Step
{
    float dx, dy;
    bool shift;
    double expected;
};

// The range is set before the value, because the slider clamps a value to the range it has at that
// moment. A knob gets square bounds; other styles get a height of 24 px, which a vertical slider
// has to enlarge afterwards. No text box is shown, so the whole width belongs to the slider.
void setUp (FineSlider& slider, juce::Slider::SliderStyle style, int width, double value)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0);
    slider.setMouseDragSensitivity (240);
    slider.setBounds (0, 0, width, style == juce::Slider::RotaryHorizontalVerticalDrag ? width : 24);
    slider.setValue (value, juce::dontSendNotification);
}

// Presses where the value already lies (a linear slider jumps to the press), drags through
// the steps and returns the value after each one; releases at the end.
std::vector<double> drag (FineSlider& slider, const std::vector<Step>& steps, juce::ModifierKeys buttons = leftButton())
{
    const auto isLinear = slider.getSliderStyle() != juce::Slider::RotaryHorizontalVerticalDrag;
    // For a linear slider of 200 px the press must follow the start value, or the press itself
    // would change the value before the first step. A knob does not jump, so the middle of its 80
    // px will do.
    const juce::Point<float> press (isLinear ? slider.getPositionOfValue (slider.getValue()) : 40.0f, 12.0f);
    auto position = press;

    slider.mouseDown (makeMouseEvent (slider, press, buttons));
    std::vector<double> values;

    for (const auto& step : steps)
    {
        // The steps add up to an absolute position, while the press point handed to each event
        // stays the same.
        position += { step.dx, step.dy };
        // Shift is set for each event by itself, so a row can press and release it in the middle
        // of a drag.
        const auto mods = buttons.withFlags (step.shift ? juce::ModifierKeys::shiftModifier : 0);
        slider.mouseDrag (makeMouseEvent (slider, position, mods, 1, press));
        values.push_back (slider.getValue());
    }

    slider.mouseUp (makeMouseEvent (slider, position, buttons, 1, press));
    return values;
}
} // namespace

TEST (FineSlider, DragsByTheDistanceSinceTheLastEvent)
{
    using S = juce::Slider;

    const struct
    {
        const char* name;
        S::SliderStyle style;
        int width;
        double start;
        std::vector<Step> steps;
    } table[] = {
        { "24 px right is a tenth of a knob", S::RotaryHorizontalVerticalDrag, 80, 0.5, { { 24, 0, false, 0.6 } } },
        { "shift makes it ten times finer", S::RotaryHorizontalVerticalDrag, 80, 0.5, { { 24, 0, true, 0.51 } } },
        { "up increases, down decreases", S::RotaryHorizontalVerticalDrag, 80, 0.5, { { 0, -24, false, 0.6 }, { 0, 48, false, 0.4 } } },
        { "right and down cancel", S::RotaryHorizontalVerticalDrag, 80, 0.5, { { 24, 24, false, 0.5 } } },
        { "shift mid-drag changes only what follows", S::RotaryHorizontalVerticalDrag, 80, 0.5,
          { { 24, 0, false, 0.6 }, { 24, 0, true, 0.61 }, { 24, 0, true, 0.62 }, { 24, 0, false, 0.72 } } },
        { "clamps at the top with no dead zone", S::RotaryHorizontalVerticalDrag, 80, 0.9,
          { { 48, 0, false, 1.0 }, { 240, 0, false, 1.0 }, { -24, 0, false, 0.9 } } },
        { "clamps at the bottom with no dead zone", S::RotaryHorizontalVerticalDrag, 80, 0.1,
          { { -48, 0, false, 0.0 }, { 24, 0, false, 0.1 } } },
        { "linear: the width is the full travel", S::LinearHorizontal, 200, 0.5,
          { { 20, 0, false, 0.6 }, { 20, 0, true, 0.61 }, { 0, 50, false, 0.61 } } },
        { "linear narrower than 40 px travels over 40", S::LinearHorizontal, 30, 0.5, { { 4, 0, false, 0.6 } } },
        { "linear clamps", S::LinearHorizontal, 200, 0.5, { { 300, 0, false, 1.0 }, { -20, 0, false, 0.9 } } },
        { "bar", S::LinearBar, 200, 0.25, { { -20, 0, false, 0.15 }, { 20, 0, true, 0.16 } } },
    };

    // The clamping rows show that excess travel is dropped: from 0.9, 48 px would reach 1.1 and
    // stops at 1.0, 240 px more change nothing, and 24 px back give 0.9 at once. On a linear
    // slider of 200 px, 20 px are 0.1, or 0.01 with shift.
    for (const auto& row : table)
    {
        FineSlider slider;
        setUp (slider, row.style, row.width, row.start);

        const auto values = drag (slider, row.steps);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], row.steps[i].expected, 2.0e-3) << row.name << ", step " << i;
    }
}

TEST (FineSlider, OtherButtonsStylesAndDisabledSlidersDragTheFrameworksWay)
{
    {
        // The framework's knob drag knows no fine mode.
        FineSlider slider;
        setUp (slider, juce::Slider::RotaryHorizontalVerticalDrag, 80, 0.5);
        const auto values = drag (slider, { { 24, 0, true, 0.0 } }, rightButton());
        // With the fine mode this would be 0.51; the right button gives the full tenth although
        // shift is held.
        EXPECT_NEAR (values[0], 0.6, 2.0e-3);
    }
    {
        // A vertical slider follows the mouse's height; sideways moves do nothing.
        FineSlider slider;
        setUp (slider, juce::Slider::LinearVertical, 24, 0.5);
        // The setup left a height of 24 px. The size has to change before the press point is
        // computed, since that point depends on the slider's length.
        slider.setSize (24, 200);
        const juce::Point<float> press (12.0f, slider.getPositionOfValue (0.5));
        slider.mouseDown (makeMouseEvent (slider, press));
        slider.mouseDrag (makeMouseEvent (slider, press + juce::Point<float> (24.0f, 0.0f), leftButton(), 1, press));
        EXPECT_NEAR (slider.getValue(), 0.5, 2.0e-3);
        slider.mouseUp (makeMouseEvent (slider, press, leftButton(), 1, press));
    }
    {
        FineSlider slider;
        setUp (slider, juce::Slider::RotaryHorizontalVerticalDrag, 80, 0.5);
        slider.setEnabled (false);
        const auto values = drag (slider, { { 24, 0, false, 0.0 } });
        // An exact comparison, because a disabled slider must not touch the value at all.
        EXPECT_EQ (values[0], 0.5);
    }
}

TEST (FineSlider, APressThatOpensNoDragMovesNothing)
{
    // An Alt-click resets and opens no drag; holding on and moving must not change the value
    // outside a change gesture.
    FineSlider slider;
    setUp (slider, juce::Slider::RotaryHorizontalVerticalDrag, 80, 0.8);
    // The value an Alt-click resets to; it differs from the start value of 0.8, so the reset can
    // be seen.
    slider.setDoubleClickReturnValue (true, 0.25);

    int starts = 0, ends = 0;
    slider.onDragStart = [&starts] { ++starts; };
    slider.onDragEnd = [&ends] { ++ends; };

    const auto values = drag (slider, { { 24, 0, false, 0.0 } }, leftButton (juce::ModifierKeys::altModifier));

    EXPECT_EQ (values[0], 0.25);
    // The one start and the one end belong to the reset itself; the move and the release after it
    // add none.
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (ends, 1);
}

TEST (FineSlider, StampsPressesWheelMovesButNotDrags)
{
    FineSlider slider;
    setUp (slider, juce::Slider::RotaryHorizontalVerticalDrag, 80, 0.5);
    EXPECT_EQ (slider.lastInteractionMs, 0u);

    const auto before = juce::Time::getMillisecondCounter();
    slider.mouseDown (makeMouseEvent (slider, { 40.0f, 40.0f }));
    // Equality is allowed because the press can fall in the same millisecond as the reading before
    // it.
    EXPECT_GE (slider.lastInteractionMs, before);

    // Cleared so that a stamp made by the drag or the release would show as a value other than 0.
    slider.lastInteractionMs = 0;
    slider.mouseDrag (makeMouseEvent (slider, { 60.0f, 40.0f }, leftButton(), 1, juce::Point<float> (40.0f, 40.0f)));
    slider.mouseUp (makeMouseEvent (slider, { 60.0f, 40.0f }, leftButton(), 1, juce::Point<float> (40.0f, 40.0f)));
    EXPECT_EQ (slider.lastInteractionMs, 0u);

    // A wheel move stamps even when the slider cannot move.
    slider.setEnabled (false);
    slider.mouseWheelMove (makeMouseEvent (slider, { 40.0f, 40.0f }, {}), veltrane::test::makeWheel (0.5f));
    EXPECT_GE (slider.lastInteractionMs, before);
}

TEST (FineSlider, TheWheelMovesTheSliderOrPassesToTheParent)
{
    // Counts the wheel moves that the slider hands on instead of using them.
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    };

    Parent parent;
    FineSlider slider;
    setUp (slider, juce::Slider::RotaryHorizontalVerticalDrag, 80, 0.5);
    parent.addAndMakeVisible (slider);

    slider.mouseWheelMove (makeMouseEvent (slider, { 40.0f, 40.0f }, {}), veltrane::test::makeWheel (0.2f));
    EXPECT_GT (slider.getValue(), 0.5);
    EXPECT_EQ (parent.wheels, 0);

    const auto moved = slider.getValue();
    // With its wheel switched off, the slider must keep its value and let the event through, so
    // that a scrolling parent still gets it.
    slider.setScrollWheelEnabled (false);
    slider.mouseWheelMove (makeMouseEvent (slider, { 40.0f, 40.0f }, {}), veltrane::test::makeWheel (0.2f));
    EXPECT_EQ (slider.getValue(), moved);
    EXPECT_EQ (parent.wheels, 1);
}
