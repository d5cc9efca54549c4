/*
 * Paints the shared backgrounds of small controls straight into the caller's graphics context,
 * keeping no state.
 */
#include "ui/ControlPainting.h"

#include "ui/Theme.h"

namespace cstl::ui
{
void fillSwitchTrack (juce::Graphics& g, float width, float height)
{
    // Inset by half a pixel per side; widths below 1 clamp to 0 rather than going negative.
    fillSurface (g, { 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) }, 5.0f, controlSurface);
}

void fillLitCell (juce::Graphics& g, juce::Rectangle<float> cell)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3b3e46), cell.getY(),
                                                       juce::Colour (0xff2a2c32), cell.getBottom()));
    g.fillRoundedRectangle (cell, 3.5f);
}

void fillDropDownFrame (juce::Graphics& g, int width, int height, juce::Colour fill)
{
    // The shadow goes first so the body covers its middle.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), 18, { 0, 6 }).drawForRectangle (g, { 0, 0, width, height });

    g.setColour (fill);
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 7.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    // At width 100 the line runs from 0.5 to 99.5, so its 1-pixel stroke stays inside.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) }, 7.0f, 1.0f);
}
} // namespace cstl::ui
