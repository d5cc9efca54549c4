/*
 * Paints a pill from the button's size and state flags. getLayout is plain arithmetic on width and
 * height and needs no button; paintButton calls it afresh on each repaint, so nothing is cached.
 * Both inset the pill by half a pixel and must keep doing so alike.
 */
#include "ui/LedButton.h"

#include "ui/ControlPainting.h"
#include "ui/Theme.h"

namespace cstl::ui
{
LedButton::LedButton (const juce::String& buttonText)
    : juce::Button (buttonText)
{
    setClickingTogglesState (false);

    // As the icon button: Return or Space must not click it again after a click.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

LedButton::Layout LedButton::getLayout (float width, float height)
{
    const auto w = juce::jmax (width - 1.0f, 0.0f);
    const auto h = juce::jmax (height - 1.0f, 0.0f);

    Layout layout;
    layout.ledRadius = juce::jmin (0.17f * h, 4.2f);
    layout.ledCentre = { h / 2.0f + 2.5f, h / 2.0f + 0.5f };

    // The text starts past the LED and leaves 0.35 h free at the round right end. For 80 by 24, h
    // is 23 and the radius 3.91, so left is 23.82 and the text gets 79.5 - 23.82 - 8.05 = 47.63
    // pixels. Too narrow a button gives 0.
    const auto left = h / 2.0f + 4.5f + 2.0f * layout.ledRadius;
    const auto textWidth = juce::jmax (juce::jmax (w + 0.5f - left, 0.0f) - 0.35f * h, 0.0f);
    layout.textArea = { left, 0.5f, textWidth, h };
    layout.textHeight = juce::jmin (0.42f * h, 11.0f);
    return layout;
}

void LedButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = juce::jmax ((float) getWidth() - 1.0f, 0.0f);
    const auto h = juce::jmax ((float) getHeight() - 1.0f, 0.0f);
    const juce::Rectangle<float> pill (0.5f, 0.5f, w, h);

    fillSurface (g, pill, h / 2.0f, shouldDrawButtonAsDown ? juce::Colour (0xff101114) : controlSurface);

    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRoundedRectangle (pill, h / 2.0f);
    }

    const auto on = getToggleState();
    const auto enabled = isEnabled();
    const auto layout = getLayout ((float) getWidth(), (float) getHeight());

    drawGlowDot (g, layout.ledCentre, layout.ledRadius, on, ! enabled);

    // The on state wins over the enabled state: a disabled button that is on keeps the full text
    // colour.
    const auto textColour = on ? colours::text : (enabled ? colours::textMid : colours::textDim);
    drawLabelText (g, getButtonText(), layout.textArea, juce::Justification::centred, layout.textHeight, textColour, true);
}
} // namespace cstl::ui
