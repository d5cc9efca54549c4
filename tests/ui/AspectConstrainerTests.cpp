/*
 * Checks how proposed window bounds are bent to an aspect ratio and to size limits, with plain
 * rectangles and no window. Each case holds the bounds before the resize, the proposed bounds and
 * the dragged edges as bits; a helper hands them to a fresh constrainer, which rewrites the bounds
 * in place, and the result must equal the expected rectangle exactly. A ratio of zero or below
 * stands for no ratio, and then the limits apply to each side alone.
 */
#include "ui/AspectConstrainer.h"

#include <gtest/gtest.h>

using cstl::ui::AspectConstrainer;

namespace
{
// Powers of two, so that a corner is two edges joined with |, as bottom | right = 12.
enum Edges
{
    top = 1,
    left = 2,
    bottom = 4,
    right = 8
};

struct Case
{
    const char* name;
    double ratio;
    juce::Rectangle<int> previous, proposed;
    int edges;
    juce::Rectangle<int> expected;
};

juce::Rectangle<int> constrain (double ratio, int minW, int minH, int maxW, int maxH, const Case& c)
{
    AspectConstrainer constrainer;
    constrainer.setSizeLimits (minW, minH, maxW, maxH);
    constrainer.setFixedAspectRatio (ratio);

    auto bounds = c.proposed;
    // This 100 x 100 area is smaller than the expected windows, so the results also show that it
    // does not limit them.
    constrainer.checkBounds (bounds, c.previous, { 0, 0, 100, 100 },
                             (c.edges & top) != 0, (c.edges & left) != 0, (c.edges & bottom) != 0, (c.edges & right) != 0);
    return bounds;
}
} // namespace

TEST (AspectConstrainer, KeepsTheRatioWithinTheLimitsAndTheFixedEdgeInPlace)
{
    const juce::Rectangle<int> previous (100, 100, 900, 600);

    const Case table[] = {
        { "bottom edge sizes by the height", 1.5, previous, { 100, 100, 900, 500 }, bottom, { 100, 100, 750, 500 } },
        { "right edge sizes by the width", 1.5, previous, { 100, 100, 960, 600 }, right, { 100, 100, 960, 640 } },
        { "below the minimum from the right edge", 1.5, previous, { 100, 100, 500, 500 }, right, { 100, 100, 600, 400 } },
        { "above the maximum from the corner", 1.5, previous, { 100, 100, 3000, 1000 }, bottom | right, { 100, 100, 1800, 1200 } },
        { "corner follows the width", 1.5, previous, { 100, 100, 1200, 500 }, bottom | right, { 100, 100, 1200, 800 } },
        { "left edge keeps the right edge", 1.5, previous, { 200, 100, 800, 600 }, left, { 200, 100, 800, 533 } },
        { "left edge past the minimum", 1.5, previous, { 600, 100, 400, 600 }, left, { 400, 100, 600, 400 } },
        { "top edge keeps the bottom edge", 1.5, previous, { 100, 40, 900, 660 }, top, { 100, 40, 990, 660 } },
        { "top-left corner keeps the bottom-right", 1.5, previous, { 0, 0, 1000, 700 }, top | left, { 0, 33, 1000, 667 } },
        { "no ratio clamps each side alone", 0.0, previous, { 10, 20, 100, 5000 }, right | bottom, { 10, 20, 600, 1200 } },
        { "no ratio never moves the window", 0.0, previous, { 700, 650, 300, 50 }, top | left, { 700, 650, 600, 400 } },
        { "no ratio inside the limits", -1.0, previous, { 100, 100, 1000, 450 }, right, { 100, 100, 1000, 450 } },
    };

    // In the top-left row 1000 / 1.5 gives a height of 667; the bottom stays at 700, so the top
    // moves to 33.
    for (const auto& c : table)
        EXPECT_EQ (constrain (c.ratio, 600, 400, 1800, 1200, c), c.expected) << c.name;
}

TEST (AspectConstrainer, TheMinimumHeightRaisesTheMinimumWidth)
{
    // 500 px high at 1.5 needs 750 px, more than the minimum width of 600.
    const Case c { "", 1.5, { 0, 0, 900, 600 }, { 0, 0, 620, 600 }, right, {} };
    // A width of 620 would give a height of 413, under the minimum of 500, so the height is raised
    // first and the width follows from it.
    EXPECT_EQ (constrain (1.5, 600, 500, 1800, 1200, c), juce::Rectangle<int> (0, 0, 750, 500));
}
