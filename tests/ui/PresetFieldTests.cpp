/*
 * Checks a preset field with a step arrow at each end and a name between them, by sending mouse
 * events straight to it and by comparing renders. Presses go through a wrapper that counts the
 * three callbacks and names the one that fired. Painting is tested by rendering before and after
 * one change of state and taking the bounds of the difference, so a part can be located without
 * knowing its colours. Fixed marks are found by brightness or by single pixels instead.
 */
#include "ui/PresetField.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::coloursNear;
using veltrane::test::makeMouseEvent;
using veltrane::test::renderComponent;

namespace
{
// Renders have two image pixels per component unit, so half-unit positions can be told apart.
constexpr float scale = 2.0f;

// A field with every callback counted.
struct CountingField
{
    explicit CountingField (int width, int height = 30)
    {
        field.setSize (width, height);
        field.onPrev = [this] { ++prev; };
        field.onOpen = [this] { ++open; };
        field.onNext = [this] { ++next; };
    }

    // Clears the counts, sends one press at mid-height of a 30 px field and names the callback
    // that ran. It must have run exactly once with the others silent; no call, a double call or
    // two different calls give "wrong".
    std::string press (float x, juce::ModifierKeys mods)
    {
        prev = open = next = 0;
        field.mouseDown (makeMouseEvent (field, { x, 15.0f }, mods));
        return prev == 1 && open == 0 && next == 0   ? "prev"
               : open == 1 && prev == 0 && next == 0 ? "open"
               : next == 1 && prev == 0 && open == 0 ? "next"
                                                     : "wrong";
    }

    PresetField field;
    int prev = 0, open = 0, next = 0;
};

// The part of two renders that differ: what one change of state repaints.
juce::Rectangle<float> changedArea (PresetField& field, const std::function<void()>& change)
{
    const auto before = renderComponent (field, scale);
    change();
    const auto after = renderComponent (field, scale);
    return veltrane::test::differenceBounds (before.image, after.image, 2).toFloat() / scale;
}

// The emptiness check makes a change that paints nothing a failure of its own.
void expectInside (juce::Rectangle<float> inner, juce::Rectangle<float> outer)
{
    EXPECT_FALSE (inner.isEmpty());
    EXPECT_TRUE (outer.contains (inner)) << inner.toString() << " not inside " << outer.toString();
}
} // namespace

TEST (PresetField, StartsAsDefaultWithItsTooltip)
{
    PresetField field;
    // Zone 0 means that the mouse is over no zone.
    EXPECT_EQ (field.presetName, "Default");
    EXPECT_FALSE (field.modified);
    EXPECT_EQ (field.hoverZone, 0);
    EXPECT_EQ (field.getTooltip(), "Presets");
}

TEST (PresetField, PressesStepOrOpenByZoneWithEveryButton)
{
    // Zones are tested at the event's integer (rounded) position.
    const struct { int width; float x; const char* expected; } table[] = {
        { 200, 0.0f, "prev" },   { 200, 29.0f, "prev" },  { 200, 30.0f, "open" }, { 200, 100.0f, "open" },
        { 200, 169.0f, "open" }, { 200, 170.0f, "next" }, { 200, 199.0f, "next" },
        // Narrow fields: the left zone is tested first and takes the whole field.
        { 30, 0.0f, "prev" },    { 30, 15.0f, "prev" },   { 30, 29.0f, "prev" },
        { 12, 11.0f, "prev" },   { 45, 20.0f, "prev" },   { 45, 30.0f, "next" },
    };

    for (const auto& row : table)
    {
        CountingField counting (row.width);

        for (const auto mods : { veltrane::test::leftButton(), veltrane::test::rightButton(),
                                 juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier) })
            EXPECT_EQ (counting.press (row.x, mods), row.expected) << row.width << " wide, x " << row.x;
    }
}

TEST (PresetField, PressesWithoutCallbacksDoNothing)
{
    PresetField field;
    field.setSize (200, 30);

    // One press in each zone, with none of the callbacks set: an unguarded call of an empty
    // std::function would throw.
    for (const auto x : { 5.0f, 100.0f, 195.0f })
        field.mouseDown (makeMouseEvent (field, { x, 15.0f }));
}

TEST (PresetField, HoverFollowsTheZonesAndClearsOnExit)
{
    PresetField field;
    field.setSize (200, 30);

    // The zones count as 1 for the middle, 2 for the left arrow and 3 for the right one. The last
    // row puts x 30 in the middle, the same edge as for presses.
    const struct { float x; int zone; } table[] = { { 10.0f, 2 }, { 100.0f, 1 }, { 185.0f, 3 }, { 30.0f, 1 } };

    for (const auto& row : table)
    {
        field.mouseMove (makeMouseEvent (field, { row.x, 12.0f }));
        EXPECT_EQ (field.hoverZone, row.zone) << row.x;
    }

    field.mouseExit (makeMouseEvent (field, { 250.0f, 12.0f }));
    EXPECT_EQ (field.hoverZone, 0);
}

TEST (PresetField, PaintsEachPartWhereItBelongs)
{
    PresetField field;
    field.setSize (200, 30);

    // Hovering an arrow brightens only that arrow, inside its 14 px square.
    expectInside (changedArea (field, [&] { field.hoverZone = 2; }), { 8.0f, 8.0f, 14.0f, 14.0f });
    // changedArea() leaves the hover set. Without the reset the next difference would also show
    // this arrow fading.
    field.hoverZone = 0;
    // The square is centred on x 185, the middle of the right zone, as the left one is centred on
    // 15.
    expectInside (changedArea (field, [&] { field.hoverZone = 3; }), { 178.0f, 8.0f, 14.0f, 14.0f });
    field.hoverZone = 0;

    // The middle wash covers (31, 3, 138, 24), all of it.
    const auto wash = changedArea (field, [&] { field.hoverZone = 1; });
    // The wash stays 1 px inside the middle zone, 30 to 170. The tolerance of 0.5 is one image
    // pixel at this scale.
    EXPECT_NEAR (wash.getX(), 31.0f, 0.5f);
    EXPECT_NEAR (wash.getY(), 3.0f, 0.5f);
    EXPECT_NEAR (wash.getRight(), 169.0f, 0.5f);
    EXPECT_NEAR (wash.getBottom(), 27.0f, 0.5f);
    field.hoverZone = 0;

    // The name, and the " *" of a changed preset, stay in the name area (53, 3, 94, 24).
    field.presetName = "Wide drums";
    // The name is set before the first render, so the difference comes from the modified flag
    // alone.
    expectInside (changedArea (field, [&] { field.modified = true; }), { 53.0f, 3.0f, 94.0f, 24.0f });

    // A name too long for the area is cut with an ellipsis, not drawn over the arrows.
    field.presetName = {};
    field.modified = false;
    expectInside (changedArea (field, [&] { field.presetName = "A preset name far too long to fit between the arrows"; }),
                  { 53.0f, 3.0f, 94.0f, 24.0f });
}

TEST (PresetField, DrawsTheDropMarkWithItsTipAt157By17)
{
    PresetField field;
    field.setSize (200, 30);
    // With no name there is no text near x 147, where the name area runs into the strip searched
    // below. The strip ends at 169, short of the right arrow at 178.
    field.presetName = {};

    const auto shot = renderComponent (field, scale);
    const auto mark = shot.boundsWhere ([] (juce::Colour c) { return c.getBrightness() > 0.3f; },
                                        { 140.0f, 3.0f, 29.0f, 24.0f });

    // From (153.5, 13.5) down to the tip (157, 17) and up to (160.5, 13.5), 1.3 px thick.
    EXPECT_NEAR (mark.getCentreX(), 157.0f, 0.5f);
    EXPECT_NEAR (mark.getX(), 153.5f, 1.0f);
    EXPECT_NEAR (mark.getRight(), 160.5f, 1.0f);
    EXPECT_NEAR (mark.getY(), 13.5f, 1.0f);
    EXPECT_NEAR (mark.getBottom(), 17.0f, 1.0f);
}

TEST (PresetField, DrawsDividersOnlyWhenTallerThan13)
{
    const juce::Colour divider (0x0dffffff);

    {
        PresetField field;
        field.setSize (200, 30);
        const auto shot = renderComponent (field, scale);

        for (const auto x : { 30.0f, 170.0f })
        {
            // x + 0.25 is the centre of the first image pixel right of the edge, and x + 3 is bare
            // background at the same height. Blending the divider's colour over that background
            // gives the expected pixel, whatever the background is.
            EXPECT_TRUE (coloursNear (shot.pixel (x + 0.25f, 15.0f), veltrane::test::over (shot.pixel (x + 3.0f, 15.0f), divider), 1)) << x;
            // From y 6.5 to 23.5 only.
            EXPECT_TRUE (coloursNear (shot.pixel (x + 0.25f, 5.0f), shot.pixel (x + 3.0f, 5.0f), 1)) << x;
            EXPECT_TRUE (coloursNear (shot.pixel (x + 0.25f, 24.5f), shot.pixel (x + 3.0f, 24.5f), 1)) << x;
        }
    }

    {
        PresetField field;
        field.setSize (200, 13);
        const auto shot = renderComponent (field, scale);
        // At height 30 the line is 17 px long, 6.5 px short of each edge. At height 13 those
        // margins meet at y 6.5 and nothing is left to draw, so both samples match.
        EXPECT_TRUE (coloursNear (shot.pixel (30.25f, 6.5f), shot.pixel (33.0f, 6.5f), 1));
    }
}
