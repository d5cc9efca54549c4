#include "ui/Segmented.h"

#include "ui/ControlPainting.h"
#include "ui/Theme.h"

#include <cmath>

namespace cstl::ui
{
Segmented::Segmented (juce::StringArray texts)
    : items (std::move (texts))
{
    // As the A/B switch: a click moves no keyboard focus.
    setMouseClickGrabsKeyboardFocus (false);
}

int Segmented::getSegmentAt (float x) const
{
    const auto n = items.size();

    if (n <= 0)
        return -1;

    // Hit-testing uses the full width, painting the inset one; a zero width or a position
    // that is not a number falls to the first segment.
    const auto index = std::trunc ((double) x / ((double) getWidth() / n));

    if (! (index > 0.0))
        return 0;

    return (int) juce::jmin (index, (double) (n - 1));
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    const auto index = getSegmentAt (e.position.x);

    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    selected = getSegmentAt (e.position.x);
    repaint();

    if (onChange != nullptr)
        onChange (selected);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = juce::jmax ((float) getWidth() - 1.0f, 0.0f);
    const auto h = juce::jmax ((float) getHeight() - 1.0f, 0.0f);

    fillSwitchTrack (g, (float) getWidth(), (float) getHeight());

    const auto n = items.size();
    const auto segmentWidth = w / (float) juce::jmax (n, 1);

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> cell (2.5f + (float) i * segmentWidth, 2.5f,
                                           juce::jmax (segmentWidth - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
        const auto isSelected = i == selected;

        if (isSelected)
        {
            fillLitCell (g, cell);

            const auto left = cell.getX() + 3.0f;
            const auto right = cell.getRight() - 3.0f;

            if (right > left)
            {
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
                g.fillRect (juce::Rectangle<float> (left, 3.0f, right - left, 1.0f));
            }
        }
        else if (i == hoverIndex)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
            g.fillRoundedRectangle (cell, 3.5f);
        }

        g.setColour (isSelected ? colours::text : colours::textMid);
        g.setFont (makeFont (juce::jmin (h / 2.0f, 12.5f), isSelected));
        g.drawText (items[i], cell.toNearestInt(), juce::Justification::centred, true);
    }
}
} // namespace cstl::ui
