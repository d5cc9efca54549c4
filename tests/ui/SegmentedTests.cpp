/*
 * Checks a row of switch segments: which one a mouse position selects, what is reported, and where
 * the selected cell is painted. Mouse events are sent straight to the control, and a recorder
 * hooked to its change callback keeps the reported indices in order. Painting is checked on
 * renders, against a separately drawn track or by the colours in small regions.
 */
#include "ui/ControlPainting.h"
#include "ui/Segmented.h"
#include "ui/Theme.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::makeMouseEvent;
using veltrane::test::renderComponent;
using veltrane::test::renderDrawing;

namespace
{
// The callback holds this, so a recorder must stay alive and in place while presses are sent.
struct Recorder
{
    std::vector<int> reports;

    void attach (Segmented& s)
    {
        s.onChange = [this] (int index) { reports.push_back (index); };
    }
};
} // namespace

TEST (Segmented, HitTestsAcrossTheFullWidthAndClampsOutsideIt)
{
    Segmented segmented ({ "Frequency", "Level", "Both" });
    segmented.setSize (221, 28);

    // 221 / 3 = 73.67 px per segment for hits, although the painted cells are 220 / 3 wide.
    const struct { float x; int index; } table[] = {
        { 0.0f, 0 }, { 73.0f, 0 }, { 74.0f, 1 }, { 147.0f, 1 }, { 148.0f, 2 }, { 220.9f, 2 },
        { -30.0f, 0 }, { 500.0f, 2 },
    };

    // Hits divide x by 73.67 and round down: 73 gives 0.99 and so segment 0, while 74 gives 1.004
    // and so segment 1. Results outside 0 to 2 are clamped, so 500 gives 2.
    Recorder recorder;
    recorder.attach (segmented);

    for (const auto& row : table)
    {
        segmented.mouseDown (makeMouseEvent (segmented, { row.x, 10.0f }));
        EXPECT_EQ (segmented.selected, row.index) << row.x;
        EXPECT_EQ (segmented.getSegmentAt (row.x), row.index) << row.x;
    }

    // Every press reports, also one on the segment that is already selected.
    ASSERT_EQ (recorder.reports.size(), std::size (table));

    for (size_t i = 0; i < std::size (table); ++i)
        EXPECT_EQ (recorder.reports[i], table[i].index);
}

TEST (Segmented, WithNoItemsAPressSelectsAndReportsMinusOne)
{
    Segmented segmented ({});
    segmented.setSize (120, 24);
    Recorder recorder;
    recorder.attach (segmented);

    segmented.mouseDown (makeMouseEvent (segmented, { 30.0f, 10.0f }));

    // With no items the last index is -1, and the press stores and reports that instead of being
    // ignored.
    EXPECT_EQ (segmented.selected, -1);
    EXPECT_EQ (recorder.reports, std::vector<int> { -1 });

    // Only the surface is drawn.
    const auto drawn = renderComponent (segmented, 2.0f);
    // The bare track at the same size and scale, so that one differing pixel is enough to fail.
    const auto surface = renderDrawing (120, 24, 2.0f, [] (juce::Graphics& g) { fillSwitchTrack (g, 120.0f, 24.0f); });
    EXPECT_EQ (veltrane::test::countDifferentPixels (drawn.image, surface.image), 0);
}

TEST (Segmented, ZeroWidthDoesNotBreakHitTesting)
{
    Segmented segmented ({ "A", "B" });
    // No size has been set, so the width is 0. Position 0 still gives the first segment, and a
    // position past the edge gives the last.
    EXPECT_EQ (segmented.getSegmentAt (0.0f), 0);
    EXPECT_EQ (segmented.getSegmentAt (10.0f), 1);
}

TEST (Segmented, HoverFollowsTheMouseAndClearsOnExit)
{
    Segmented segmented ({ "One", "Two" });
    segmented.setSize (200, 28);

    // The empty modifiers make this a move with no button held; x 150 of 200 is in the second
    // half.
    segmented.mouseMove (makeMouseEvent (segmented, { 150.0f, 10.0f }, {}));
    EXPECT_EQ (segmented.hoverIndex, 1);

    segmented.mouseExit (makeMouseEvent (segmented, { 250.0f, 10.0f }, {}));
    EXPECT_EQ (segmented.hoverIndex, -1);
}

TEST (Segmented, PaintsTheSelectedCellOverTheInsetWidth)
{
    Segmented segmented ({ "Frequency", "Level", "Both" });
    segmented.setSize (221, 28);
    // Set directly, without a press, so the render shows the selection and no hover.
    segmented.selected = 2;

    // At four pixels per unit, the 0.25 high strip searched below is a single row of pixels.
    const auto shot = renderComponent (segmented, 4.0f);

    // Above the text the lit cell is the only ink brighter than the dark track; cell 2 starts at
    // 2.5 + 2 x 220 / 3.
    const auto lit = shot.boundsWhere ([] (juce::Colour c) { return c.getRed() >= 0x26 && c.getRed() < 0x40; },
                                       { 0.0f, 5.0f, 221.0f, 0.25f });
    EXPECT_NEAR (lit.getX(), 2.5f + 2.0f * 220.0f / 3.0f, 0.5f);
    // The cell is drawn 4 px narrower than its 73.33 px share and ends at 218.5, which leaves the
    // same 2.5 px on the right as the row has on the left.
    EXPECT_NEAR (lit.getRight(), 2.5f + 2.0f * 220.0f / 3.0f + 220.0f / 3.0f - 4.0f, 0.5f);

    // Its text is drawn in the main text colour, the others in the secondary one.
    EXPECT_TRUE (veltrane::test::coloursNear (shot.brightestPixel ({ 150.0f, 3.0f, 68.0f, 22.0f }), colours::text, 8));
    // The brightest pixel of a region stands for its text colour, since the smoothed edges of
    // letters are darker than their full strokes. This region is cell 0, which is not selected.
    EXPECT_TRUE (veltrane::test::coloursNear (shot.brightestPixel ({ 3.0f, 3.0f, 68.0f, 22.0f }), colours::textMid, 8));
}
