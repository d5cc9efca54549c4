/*
 * Checks the icon outlines in their 24 x 24 design box, and then how drawing scales, centres and
 * strokes them. The outline tests measure the paths directly; the drawing tests render in white
 * and measure the ink, which includes the stroke's width and its round caps. The plus serves for
 * most size checks because its two straight strokes make the expected numbers easy to work out.
 */
#include "ui/Icons.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::renderDrawing;
using veltrane::test::Snapshot;

namespace
{
// The width and height are the canvas in drawing units; scale is the number of pixels per unit, so
// a larger one measures more finely without changing the layout.
Snapshot renderIcon (int icon, juce::Rectangle<float> area, float strokeScale, int width, int height, float scale)
{
    return renderDrawing (width, height, scale, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        drawIcon (g, icon, area, strokeScale);
    });
}

// Compares the four edges, not the width and height, so the tolerance holds for each edge by
// itself.
void expectRectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance, const juce::String& label)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << label;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << label;
    EXPECT_NEAR (actual.getRight(), expected.getRight(), tolerance) << label;
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), tolerance) << label;
}
} // namespace

TEST (Icons, OutlinesSpanTheirDesignBounds)
{
    // Bounds in the 24 x 24 design box; curve control points count, as the framework measures.
    const float gearMin = 12.0f - 9.5f * std::cos (juce::degreesToRadians (16.875f));
    // For the gear, 9.5 x cos 16.875° is about 9.09, so its outline starts near 2.91 and is about
    // 18.18 wide and high.
    const struct { int icon; juce::Rectangle<float> bounds; } table[] = {
        { icons::copy, { 5.0f, 4.5f, 14.5f, 15.0f } },
        { icons::chevronLeft, { 8.5f, 6.0f, 6.0f, 12.0f } },
        { icons::chevronRight, { 9.5f, 6.0f, 6.0f, 12.0f } },
        { icons::power, { 4.5f, 3.5f, 15.0f, 17.0f } },
        { icons::gear, { gearMin, gearMin, 24.0f - 2.0f * gearMin, 24.0f - 2.0f * gearMin } },
        { icons::expand, { 4.0f, 4.0f, 16.0f, 16.0f } },
        { icons::collapse, { 4.0f, 4.0f, 16.0f, 16.0f } },
        { icons::key, { 3.5f, 9.0f, 17.0f, 7.0f } },
        { icons::threeLines, { 4.0f, 7.0f, 16.0f, 10.0f } },
        { icons::undo, { 4.5f, 5.0f, 16.5f, 14.0f } },
        { icons::redo, { 3.0f, 5.0f, 16.5f, 14.0f } },
        { icons::padlockClosed, { 5.0f, 2.5f, 14.0f, 18.0f } },
        { icons::padlockOpen, { 5.0f, 2.5f, 14.0f, 18.0f } },
        { icons::cross, { 6.0f, 6.0f, 12.0f, 12.0f } },
        { icons::link, { 2.5f, 9.0f, 19.0f, 6.0f } },
        { icons::instances, { 4.0f, 7.0f, 16.0f, 10.0f } },
        { icons::plus, { 5.0f, 5.0f, 14.0f, 14.0f } },
        { icons::minus, { 5.0f, 12.0f, 14.0f, 0.0f } },
        { icons::help, { 3.0f, 3.0f, 18.0f, 18.0f } },
    };

    // An icon added to the list breaks the build here until the table gets a row for it.
    static_assert (std::size (table) == icons::count);

    for (const auto& row : table)
    {
        const auto path = makeIconPath (row.icon);
        EXPECT_FALSE (path.isEmpty()) << "icon " << row.icon;
        // The power arc is built from short lines, so its extremes are met to within a hair.
        expectRectNear (path.getBounds(), row.bounds, row.icon == icons::power ? 0.05f : 0.001f,
                        "icon " + juce::String (row.icon));
    }
}

TEST (Icons, ThreeLinesIconsAreTheSameShape)
{
    // The two numbers stay separate icons but must give identical outlines, so a change to one
    // shape has to be made to both.
    EXPECT_EQ (makeIconPath (icons::threeLines).toString(), makeIconPath (icons::instances).toString());
}

TEST (Icons, UnknownNumbersDrawNothing)
{
    // 19 equals icons::count and so is the first number past the last icon; -1 tests the other
    // end.
    for (auto icon : { 19, 20, 1000, -1 })
    {
        EXPECT_TRUE (makeIconPath (icon).isEmpty()) << icon;
        EXPECT_TRUE (renderIcon (icon, { 0, 0, 24, 24 }, 1.0f, 24, 24, 1.0f).inkBounds().isEmpty()) << icon;
    }
}

TEST (Icons, DrawsAtDesignSizeWithAOnePixelStroke)
{
    // The plus runs from 5 to 19; its round caps add half the 1-px stroke at each end.
    const auto snap = renderIcon (icons::plus, { 0, 0, 24, 24 }, 1.0f, 24, 24, 4.0f);

    expectRectNear (snap.inkBounds(), { 4.5f, 4.5f, 15.0f, 15.0f }, 0.3f, "plus");
    // Column 8 misses the upright stroke at 12 and crosses only the level one, so the ink found
    // there is the stroke's thickness. It is counted in pixels, hence the division by the scale.
    EXPECT_NEAR (snap.inkInColumn (8.0f) / snap.scale, 1.0f, 0.05f);
}

TEST (Icons, FitsTheShorterSideAndCentresInTheLongerOne)
{
    // 10 x 30: scaled by 10 / 24 and centred vertically; the stroke never goes below 0.8.
    const auto s = 10.0f / 24.0f;
    // The box shrinks to 10 px and is centred on y = 15, so it starts at 10.
    const auto top = 15.0f - 12.0f * s;

    for (auto strokeScale : { 1.0f, 1.6f })
    {
        // The scale of 10 / 24 is about 0.42 and lies below the floor of 0.8, so the floor is what
        // gets multiplied: 0.8 and 1.28 px for the two stroke scales.
        const auto thickness = 0.8f * strokeScale;
        const auto snap = renderIcon (icons::plus, { 0, 0, 10, 30 }, strokeScale, 10, 30, 8.0f);
        const auto cap = thickness / 2.0f;

        expectRectNear (snap.inkBounds(), { 5.0f * s - cap, top + 5.0f * s - cap, 14.0f * s + thickness, 14.0f * s + thickness },
                        0.15f, "stroke scale " + juce::String (strokeScale));
        EXPECT_NEAR (snap.inkInColumn (3.0f) / snap.scale, thickness, 0.05f) << strokeScale;
    }
}

TEST (Icons, ScalesWithTheBoxAndCentresOnTheArea)
{
    // A 48 x 96 area at (10, 20): scale 2, box centred on (34, 68), stroke 2 x 1.6.
    const auto snap = renderIcon (icons::plus, { 10, 20, 48, 96 }, 1.6f, 70, 130, 2.0f);
    const auto ink = snap.inkBounds();

    // The centre shows where the box was placed. The plus is 14 units long, which makes 28 at
    // scale 2, and the caps add one full stroke of 3.2.
    EXPECT_NEAR (ink.getCentreX(), 34.0f, 0.3f);
    EXPECT_NEAR (ink.getCentreY(), 68.0f, 0.3f);
    EXPECT_NEAR (ink.getWidth(), 28.0f + 3.2f, 1.0f);
    EXPECT_NEAR (snap.inkInColumn (24.0f) / snap.scale, 3.2f, 0.1f);
}

TEST (Icons, OpenPadlockDiffersOnlyInTheShackle)
{
    const auto closed = renderIcon (icons::padlockClosed, { 0, 0, 24, 24 }, 1.0f, 24, 24, 4.0f);
    const auto open = renderIcon (icons::padlockOpen, { 0, 0, 24, 24 }, 1.0f, 24, 24, 4.0f);

    // Divided by the render scale to get back to design units, in which the limits below are
    // given.
    const auto difference = veltrane::test::differenceBounds (closed.image, open.image).toFloat() / closed.scale;
    ASSERT_FALSE (difference.isEmpty());
    EXPECT_LE (difference.getBottom(), 11.6f);   // the body is the same
    EXPECT_GE (difference.getBottom(), 10.5f);   // the closed leg comes down to the body, the open one stops short
    // Row 10 crosses both legs of the closed shackle, but the open one's short leg has already
    // ended there.
    EXPECT_GT (closed.inkInRow (10.0f), open.inkInRow (10.0f) + 0.5f);

    // The left leg is the same in both.
    const juce::Rectangle<int> leftLeg (7 * 4, 8 * 4, 2 * 4, 3 * 4);
    // The compared patch covers x 7 to 9 and y 8 to 11 of the design box, multiplied by 4 for the
    // pixels of the render.
    EXPECT_EQ (veltrane::test::countDifferentPixels (closed.image.getClippedImage (leftLeg),
                                                     open.image.getClippedImage (leftLeg)), 0);
}
