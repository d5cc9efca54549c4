/*
 * Draws a two-cell switch and flips it on a mouse press. Painting derives everything from isB and
 * the current size, so there is no other state to keep in step. Code that writes isB directly has
 * to call repaint() itself, and onChange isn't called for it.
 */
#include "ui/ABSwitch.h"

#include "ui/ControlPainting.h"
#include "ui/Theme.h"

namespace cstl::ui
{
ABSwitch::ABSwitch()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // A click leaves the keyboard where it was; otherwise it would fall to the first button
    // around it that takes keys, and Return would click that one.
    setMouseClickGrabsKeyboardFocus (false);
}

void ABSwitch::mouseDown (const juce::MouseEvent&)
{
    // The event's position is ignored, so pressing the lit half flips too. The flip comes before
    // the callback, which therefore sees the new isB.
    isB = ! isB;
    repaint();

    if (onChange != nullptr)
        onChange (isB);
}

void ABSwitch::paint (juce::Graphics& g)
{
    const auto w = juce::jmax ((float) getWidth() - 1.0f, 0.0f);
    const auto h = juce::jmax ((float) getHeight() - 1.0f, 0.0f);

    fillSwitchTrack (g, (float) getWidth(), (float) getHeight());

    // For a width of 61, w is 60 and each cell 26 wide: A spans 2.5 to 28.5 and B 32.5 to 58.5,
    // leaving 4 between them and 2.5 at both ends. The clamps keep tiny sizes from going negative.
    const auto half = juce::jmax (w / 2.0f - 4.0f, 0.0f);
    const auto innerHeight = juce::jmax (h - 4.0f, 0.0f);
    const juce::Rectangle<float> cellA (2.5f, 2.5f, half, innerHeight);
    const juce::Rectangle<float> cellB (half + 6.5f, 2.5f, half, innerHeight);
    const auto lit = isB ? cellB : cellA;

    fillLitCell (g, lit);

    const auto lineHeight = juce::jmin (innerHeight, 2.0f);
    g.setGradientFill (juce::ColourGradient (colours::gradientStart, lit.getBottomLeft(),
                                             colours::gradientEnd, lit.getTopRight(), false));
    g.fillRoundedRectangle ({ lit.getX() + 6.0f, lit.getBottom() - lineHeight, juce::jmax (half - 12.0f, 0.0f), lineHeight }, 1.0f);

    g.setFont (makeFont (13.0f, true));
    g.setColour (isB ? colours::textDim : colours::text);
    g.drawText ("A", cellA.toNearestInt(), juce::Justification::centred, true);
    g.setColour (isB ? colours::text : colours::textDim);
    g.drawText ("B", cellB.toNearestInt(), juce::Justification::centred, true);
}
} // namespace cstl::ui
