#include "ui/FineSlider.h"

namespace cstl::ui
{
namespace
{
    constexpr double fineFactor = 0.1;
    constexpr float minimumLinearSpan = 40.0f;

    bool dragsRelatively (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::RotaryHorizontalVerticalDrag
            || style == juce::Slider::LinearHorizontal
            || style == juce::Slider::LinearBar;
    }
} // namespace

void FineSlider::mouseDown (const juce::MouseEvent& e)
{
    lastInteractionMs = juce::Time::getMillisecondCounter();

    juce::Slider::mouseDown (e);

    // Only a press that opened a drag may move the value: a modifier-click reset or an empty
    // range opens none, and moving then would change the value outside a change gesture.
    relativeDrag = isEnabled()
                && e.mods.isLeftButtonDown()
                && ! e.mods.isRightButtonDown()
                && dragsRelatively (getSliderStyle())
                && openDrags > 0;

    lastDragPosition = e.position;
    dragProportion = valueToProportionOfLength (getValue());
}

void FineSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! relativeDrag)
    {
        juce::Slider::mouseDrag (e);
        return;
    }

    const auto movement = e.position - lastDragPosition;
    lastDragPosition = e.position;

    double delta, span;

    if (getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        // Right and up increase.
        delta = (double) movement.x - (double) movement.y;
        span = (double) getMouseDragSensitivity();
    }
    else
    {
        delta = (double) movement.x;
        span = (double) juce::jmax ((float) getWidth(), minimumLinearSpan);
    }

    const auto factor = e.mods.isShiftDown() ? fineFactor : 1.0;

    // The clamped proportion is kept, so moving back from past an end moves at once.
    const auto proportion = dragProportion + delta / span * factor;
    dragProportion = proportion < 0.0 ? 0.0 : juce::jmin (proportion, 1.0);

    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void FineSlider::mouseUp (const juce::MouseEvent& e)
{
    relativeDrag = false;
    juce::Slider::mouseUp (e);
}

void FineSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    lastInteractionMs = juce::Time::getMillisecondCounter();
    juce::Slider::mouseWheelMove (e, wheel);
}

void FineSlider::startedDragging()
{
    ++openDrags;
}

void FineSlider::stoppedDragging()
{
    openDrags = juce::jmax (openDrags - 1, 0);
}
} // namespace cstl::ui
