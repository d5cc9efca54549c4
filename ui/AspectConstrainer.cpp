/*
 * Corrects a proposed window rectangle so that it keeps the size limits and, when one is set, the
 * fixed width-to-height ratio. Width is settled first and height derived from it, then the edge
 * opposite the dragged one is held in place.
 */
#include "ui/AspectConstrainer.h"

namespace cstl::ui
{
namespace
{
    // When the limits cross, the minimum wins.
    int clampToLimits (int value, int minimum, int maximum)
    {
        return value < minimum ? minimum : juce::jmin (value, maximum);
    }
} // namespace

void AspectConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                     const juce::Rectangle<int>&, bool isStretchingTop, bool isStretchingLeft,
                                     bool isStretchingBottom, bool isStretchingRight)
{
    const auto ratio = getFixedAspectRatio();

    if (ratio <= 0.0)
    {
        bounds.setSize (clampToLimits (bounds.getWidth(), getMinimumWidth(), getMaximumWidth()),
                        clampToLimits (bounds.getHeight(), getMinimumHeight(), getMaximumHeight()));
        return;
    }

    // Dragging only the top or bottom edge sizes the window by its height.
    auto proposedWidth = bounds.getWidth();

    if ((isStretchingTop || isStretchingBottom) && ! (isStretchingLeft || isStretchingRight))
        proposedWidth = juce::roundToInt (bounds.getHeight() * ratio);

    // Height limits are turned into width limits. With ratio 1.5, minimum 300 x 300 and maximum
    // 1200 x 600, width may run from 450 to 900; a proposed 1000 becomes 900 x 600.
    const auto lowest = juce::jmax (getMinimumWidth(), juce::roundToInt (getMinimumHeight() * ratio));
    const auto highest = juce::jmin (getMaximumWidth(), juce::roundToInt (getMaximumHeight() * ratio));
    const auto width = clampToLimits (proposedWidth, lowest, highest);
    const auto height = juce::roundToInt (width / ratio);

    // A left or top drag is anchored to the previous right or bottom edge; otherwise the window
    // would creep once the size is clamped.
    const auto x = isStretchingLeft ? previousBounds.getRight() - width : bounds.getX();
    const auto y = isStretchingTop ? previousBounds.getBottom() - height : bounds.getY();

    bounds = { x, y, width, height };
}
} // namespace cstl::ui
