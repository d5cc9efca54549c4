/*
 * Checks an icon button's geometry, colours and flash by rendering it off screen and measuring the
 * pixels. The icon area is tested first as plain arithmetic, and the stroke test then builds on
 * the same numbers. Colour tests set the button's state directly and sample one chosen point, so
 * no mouse is needed. The flash tests need the message loop to run, because the flash ends from a
 * delayed callback.
 */
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::coloursNear;
using veltrane::test::renderComponent;

TEST (IconButton, PlacesTheIconInASquareColumnInsetByAQuarterOfTheHeight)
{
    // The inset is 0.24 of the height and the column is as wide as the height where there is room.
    // For 60 x 30 the inset is 7.2 and the column starts at 15, so x is 22.2 and the side is 30 -
    // 14.4 = 15.6. At 10 x 40 two insets of 9.6 exceed the width, which then becomes 0 and not
    // negative.
    const struct { float w, h; juce::Rectangle<float> area; } table[] = {
        { 60.0f, 30.0f, { 22.2f, 7.2f, 15.6f, 15.6f } },
        { 30.0f, 30.0f, { 7.2f, 7.2f, 15.6f, 15.6f } },
        { 30.0f, 60.0f, { 14.4f, 14.4f, 1.2f, 31.2f } },
        { 10.0f, 40.0f, { 9.6f, 9.6f, 0.0f, 20.8f } },
    };

    for (const auto& row : table)
    {
        const auto area = IconButton::getIconArea (row.w, row.h);
        EXPECT_NEAR (area.getX(), row.area.getX(), 1.0e-4f) << row.w << " x " << row.h;
        EXPECT_NEAR (area.getY(), row.area.getY(), 1.0e-4f);
        EXPECT_NEAR (area.getWidth(), row.area.getWidth(), 1.0e-4f);
        EXPECT_NEAR (area.getHeight(), row.area.getHeight(), 1.0e-4f);
    }
}

TEST (IconButton, StrokesTheIconInsideItsArea)
{
    IconButton button ("Fullscreen", icons::expand);
    button.setSize (60, 30);
    EXPECT_EQ (button.getName(), "Fullscreen");
    EXPECT_EQ (button.iconType, icons::expand);
    EXPECT_TRUE (button.toggledAccent);
    EXPECT_FALSE (button.flashing);
    EXPECT_FLOAT_EQ (button.strokeScale, 1.6f);
    EXPECT_FALSE (button.getClickingTogglesState());

    // The corner marks run from 4 to 20 of the 24-unit box, scaled by 15.6 / 24; the stroke is
    // 0.8 x 1.6 = 1.28 px wide.
    const auto s = 15.6f / 24.0f;
    const auto halfStroke = 0.64f;
    // Drawn at four times the size so that the edges can be measured to a fraction of a pixel; the
    // bounds come back in the button's own units.
    const auto ink = renderComponent (button, 4.0f).inkBounds();

    EXPECT_NEAR (ink.getX(), 22.2f + 4.0f * s - halfStroke, 0.3f);
    EXPECT_NEAR (ink.getRight(), 22.2f + 20.0f * s + halfStroke, 0.3f);
    EXPECT_NEAR (ink.getY(), 7.2f + 4.0f * s - halfStroke, 0.3f);
    EXPECT_NEAR (ink.getBottom(), 7.2f + 20.0f * s + halfStroke, 0.3f);
}

TEST (IconButton, ColourPrecedenceFlashingThenToggledThenDisabledThenHover)
{
    const auto gradientMiddle = colours::gradientStart.interpolatedWith (colours::gradientEnd, 0.5f);
    const auto dim = colours::textDim.withAlpha ((juce::uint8) 0x99);

    // The rows combine states that compete for the colour. Flashing wins over the rest, and a
    // toggled button shows its accent even when disabled; without the accent, toggling has no
    // effect on the colour.
    const struct
    {
        const char* name;
        bool flashing, toggled, accent, enabled, over;
        juce::Colour expected;
    } table[] = {
        { "idle", false, false, true, true, false, colours::textMid },
        { "hover", false, false, true, true, true, colours::text },
        { "disabled", false, false, true, false, false, dim },
        { "toggled", false, true, true, true, false, gradientMiddle },
        { "toggled and disabled", false, true, true, false, false, gradientMiddle },
        { "toggled without accent, hover", false, true, false, true, true, colours::text },
        { "toggled without accent, disabled", false, true, false, false, false, dim },
        { "flashing and toggled", true, true, true, true, true, colours::textBright },
        { "flashing and disabled", true, false, true, false, false, colours::textBright },
    };

    for (const auto& row : table)
    {
        // The plus sign's two strokes cross at the button's centre.
        IconButton button ("Larger", icons::plus);
        button.setSize (30, 30);
        button.flashing = row.flashing;
        button.toggledAccent = row.accent;
        button.setToggleState (row.toggled, juce::dontSendNotification);
        button.setEnabled (row.enabled);
        button.setState (row.over ? juce::Button::buttonOver : juce::Button::buttonNormal);

        // The crossing is covered fully by the strokes, so the sample is free of blended edges,
        // and it lies halfway along the gradient, where the middle colour is expected.
        EXPECT_TRUE (coloursNear (renderComponent (button, 4.0f).pixel (15.1f, 15.1f), row.expected, 6)) << row.name;
    }
}

TEST (IconButton, WashesWhenHoveredOrDown)
{
    const struct { juce::Button::ButtonState state; int alpha; } table[] = {
        { juce::Button::buttonNormal, 0 }, { juce::Button::buttonOver, 0x0d }, { juce::Button::buttonDown, 0x17 },
    };

    for (const auto& row : table)
    {
        IconButton button ("Copy", icons::copy);
        button.setSize (60, 30);
        button.setState (row.state);

        // This point lies well left of the icon, which starts at 22.2, so only the wash can give
        // it any alpha.
        const auto wash = renderComponent (button, 2.0f).pixel (4.0f, 15.0f);
        EXPECT_NEAR ((int) wash.getAlpha(), row.alpha, 1) << (int) row.state;
    }
}

TEST (IconButton, FlashEndsAfterAbout420Milliseconds)
{
    IconButton button ("Copy", icons::copy);
    button.setSize (30, 30);

    // Read before the flash starts, so the measured time includes the whole flash.
    const auto start = juce::Time::getMillisecondCounter();
    button.flash();
    EXPECT_TRUE (button.flashing);

    ASSERT_TRUE (veltrane::test::pumpUntil ([&button] { return ! button.flashing; }, 3000));
    const auto lasted = juce::Time::getMillisecondCounter() - start;
    // The framework's timer thread may fire up to 100 ms early; a busy machine fires late.
    EXPECT_GE (lasted, 300u);
    EXPECT_LE (lasted, 2000u);
}

TEST (IconButton, AFlashOutlivedByItsButtonIsHarmless)
{
    auto button = std::make_unique<IconButton> ("Copy", icons::copy);
    button->flash();
    button.reset();

    // Longer than the flash lasts, so that its end falls due while the button is already gone.
    veltrane::test::pumpMessages (600);
    SUCCEED();
}
