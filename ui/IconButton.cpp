#include "ui/IconButton.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

namespace cstl::ui
{
namespace
{
    constexpr int flashMilliseconds = 420;
}

IconButton::IconButton (const juce::String& buttonName, int icon)
    : juce::Button (buttonName), iconType (icon)
{
    // The keys belong to the window's shortcuts: a button that kept them after a click would
    // be clicked again by Return or Space.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void IconButton::flash()
{
    flashing = true;
    repaint();

    // Each call schedules its own end; the first to fire ends the flash. The button may be
    // gone by then.
    juce::Timer::callAfterDelay (flashMilliseconds, [safe = juce::Component::SafePointer<IconButton> (this)]
    {
        if (auto* button = safe.getComponent())
        {
            button->flashing = false;
            button->repaint();
        }
    });
}

juce::Rectangle<float> IconButton::getIconArea (float width, float height)
{
    const auto side = juce::jmin (width, height);
    const auto inset = 0.24f * height;

    return { (width - side) / 2.0f + inset, inset,
             juce::jmax (side - 2.0f * inset, 0.0f), juce::jmax (height - 2.0f * inset, 0.0f) };
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (shouldDrawButtonAsDown ? 0x17 : 0x0d)));
        g.fillRoundedRectangle ({ 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, 5.0f);
    }

    const auto area = getIconArea (w, h);

    // Flashing wins over everything; a toggled button keeps its accent even when disabled.
    if (flashing)
        g.setColour (colours::textBright);
    else if (getToggleState() && toggledAccent)
        g.setGradientFill (juce::ColourGradient (colours::gradientStart, area.getBottomLeft(),
                                                 colours::gradientEnd, area.getTopRight(), false));
    else if (! isEnabled())
        g.setColour (colours::textDim.withAlpha ((juce::uint8) 0x99));
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (colours::text);
    else
        g.setColour (colours::textMid);

    drawIcon (g, iconType, area, strokeScale);
}
} // namespace cstl::ui
