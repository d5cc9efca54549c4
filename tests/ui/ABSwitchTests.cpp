/*
 * Checks a two-way switch from outside: synthetic mouse presses drive its state and callback, and
 * rendered pixels show which half is lit. Both tests use a 60 by 24 component, for which the click
 * positions and pixel areas are worked out.
 */
#include "ui/ABSwitch.h"
#include "ui/Theme.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::makeMouseEvent;

TEST (ABSwitch, EveryClickFlipsAndReportsTheNewState)
{
    ABSwitch ab;
    ab.setSize (60, 24);
    std::vector<bool> reports;
    ab.onChange = [&reports] (bool isB) { reports.push_back (isB); };

    EXPECT_FALSE (ab.isB);
    EXPECT_EQ (ab.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Two presses on the same spot report true, then false: a press flips the state whichever half
    // it hits.
    ab.mouseDown (makeMouseEvent (ab, { 10.0f, 10.0f }));
    ab.mouseDown (makeMouseEvent (ab, { 10.0f, 10.0f }));

    // The owner writes the state (another editor switched); the next click flips from there.
    ab.isB = true;
    // A press on the right half while B is on still switches to A.
    ab.mouseDown (makeMouseEvent (ab, { 50.0f, 10.0f }));

    EXPECT_EQ (reports, (std::vector<bool> { true, false, false }));
    EXPECT_FALSE (ab.isB);
}

TEST (ABSwitch, UnderlinesAndBrightensTheLitHalf)
{
    ABSwitch ab;
    ab.setSize (60, 24);

    // W 59, H 23: halves 25.5 wide; underline 2 px at the cells' bottom (y 19.5 to 21.5).
    const juce::Rectangle<float> underA (8.5f, 19.5f, 13.5f, 2.0f), underB (38.0f, 19.5f, 13.5f, 2.0f);
    // Judged by saturation and brightness, so that blended edge pixels need not match an exact
    // colour.
    const auto isAccent = [] (juce::Colour c) { return c.getSaturation() > 0.6f && c.getBrightness() > 0.6f; };

    for (const bool isB : { false, true })
    {
        ab.isB = isB;
        const auto shot = veltrane::test::renderComponent (ab, 4.0f);

        const auto accent = shot.boundsWhere (isAccent);
        ASSERT_FALSE (accent.isEmpty());
        EXPECT_TRUE ((isB ? underB : underA).expanded (0.5f).contains (accent)) << isB << " " << accent.toString();

        // The brightest pixel stands for the inside of a glyph, since its edges blend with the
        // background. The areas end at y 18, above the underline.
        const auto litText = shot.brightestPixel (isB ? juce::Rectangle<float> (32.0f, 3.0f, 25.0f, 15.0f)
                                                      : juce::Rectangle<float> (3.0f, 3.0f, 25.0f, 15.0f));
        const auto dimText = shot.brightestPixel (isB ? juce::Rectangle<float> (3.0f, 3.0f, 25.0f, 15.0f)
                                                      : juce::Rectangle<float> (32.0f, 3.0f, 25.0f, 15.0f));
        EXPECT_TRUE (veltrane::test::coloursNear (litText, colours::text, 8)) << isB;
        EXPECT_TRUE (veltrane::test::coloursNear (dimText, colours::textDim, 8)) << isB;
    }
}
