/*
 * Checks LedButton in two ways: its geometry as plain numbers from getLayout, and its painting
 * through snapshots rendered at scale 4. Snapshot probes use the button's own coordinates, so
 * layout numbers such as the LED centre at (15, 13) in a 74 by 26 button serve directly as probe
 * points. The LED and the text can both be bright, so each rendering test limits its search to a
 * zone that holds only one of them.
 */
#include "ui/LedButton.h"
#include "ui/Theme.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::coloursNear;
using veltrane::test::renderComponent;

namespace
{
bool isBright (juce::Colour c) { return c.getBrightness() > 0.6f; }
} // namespace

TEST (LedButton, LaysOutTheLedAndTheTextFromTheHeight)
{
    // H = 25: the LED radius is capped at 4.2.
    const auto layout = LedButton::getLayout (74.0f, 26.0f);

    EXPECT_FLOAT_EQ (layout.ledRadius, 4.2f);
    EXPECT_FLOAT_EQ (layout.ledCentre.x, 15.0f);
    EXPECT_FLOAT_EQ (layout.ledCentre.y, 13.0f);
    EXPECT_FLOAT_EQ (layout.textArea.getX(), 25.4f);
    EXPECT_NEAR (layout.textArea.getWidth(), 73.5f - 25.4f - 8.75f, 1.0e-4f);
    EXPECT_FLOAT_EQ (layout.textHeight, 10.5f);

    // Small buttons scale the LED with the height; nothing goes negative.
    const auto tiny = LedButton::getLayout (4.0f, 11.0f);
    // H = 10 gives 1.7, a share of 0.17; the same share of 25 would be 4.25, just over the cap.
    EXPECT_FLOAT_EQ (tiny.ledRadius, 1.7f);
    EXPECT_FLOAT_EQ (tiny.textArea.getWidth(), 0.0f);

    LedButton button ("Gain match");
    EXPECT_EQ (button.getButtonText(), "Gain match");
    EXPECT_FALSE (button.getClickingTogglesState());
}

TEST (LedButton, TheLedLightsWithTheToggleState)
{
    LedButton button ("On");
    button.setSize (74, 26);
    // Ends at 24, before the text area at 25.4, so the label can't be counted as LED.
    const juce::Rectangle<float> ledZone (0.0f, 0.0f, 24.0f, 26.0f);

    const auto off = renderComponent (button, 4.0f);
    EXPECT_TRUE (off.boundsWhere (isBright, ledZone).isEmpty());
    EXPECT_TRUE (coloursNear (off.pixel (15.0f, 14.0f), juce::Colour (0xff08090a), 3));

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderComponent (button, 4.0f);

    // The dot fills its circle (radius 4.2 round (15, 13)); the glow around it stays dark.
    const auto dot = on.boundsWhere (isBright, ledZone);
    EXPECT_TRUE (juce::Rectangle<float> (10.8f, 8.8f, 8.4f, 8.4f).expanded (0.5f).contains (dot)) << dot.toString();
    // The containment check alone would let a shrunken dot through.
    EXPECT_GT (dot.getWidth(), 7.0f);
    EXPECT_GT (on.pixel (15.0f, 15.5f).getSaturation(), 0.6f);
}

TEST (LedButton, TextColourFollowsStateThenEnablement)
{
    const struct { bool on, enabled; juce::Colour expected; } table[] = {
        { true, true, colours::text },
        { true, false, colours::text },
        { false, true, colours::textMid },
        { false, false, colours::textDim },
    };

    for (const auto& row : table)
    {
        LedButton button ("Gain match");
        button.setSize (120, 26);
        button.setToggleState (row.on, juce::dontSendNotification);
        button.setEnabled (row.enabled);

        const auto shot = renderComponent (button, 4.0f);
        // Glyph edges blend with the button face, so only the brightest pixel comes close to the
        // pure text colour.
        EXPECT_TRUE (coloursNear (shot.brightestPixel ({ 26.0f, 0.0f, 94.0f, 26.0f }), row.expected, 8))
            << row.on << row.enabled;
    }
}

TEST (LedButton, CentresTheTextInItsArea)
{
    LedButton button ("On");
    button.setSize (74, 26);

    const auto layout = LedButton::getLayout (74.0f, 26.0f);
    // The zone starts left of the text area, so text spilling out is caught, yet right of the
    // LED's edge at 19.2.
    const auto text = renderComponent (button, 4.0f).boundsWhere (isBright, { 22.0f, 0.0f, 52.0f, 26.0f });

    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), layout.textArea.getX());
    EXPECT_LE (text.getRight(), layout.textArea.getRight());
    EXPECT_NEAR (text.getCentreX(), layout.textArea.getCentreX(), 1.5f);
}
