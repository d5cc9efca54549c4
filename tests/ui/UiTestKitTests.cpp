/*
 * Exercises the shared test helpers on drawings simple enough to work out by hand, so that a
 * failing visual test can be blamed on the widget and not on the kit. It covers rendering at
 * several scales, compositing over a background, image comparison, synthetic mouse events and
 * message pumping. Each test builds its own input and shares no state with the others.
 */
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace veltrane::test;

// The rendering kit is shared by every visual test: these pin down what its helpers promise.

TEST (UiTestKit, SnapshotsUseLogicalCoordinatesAtEveryScale)
{
    // At each of these scales the rectangle's edges land on whole pixels: at 1.5 it covers 15 to
    // 27 across and 6 to 15 down. That is why the bounds can be compared exactly.
    for (auto scale : { 1.0f, 2.0f, 1.5f })
    {
        const auto snap = renderDrawing (40, 20, scale, [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::red);
            g.fillRect (10, 4, 8, 6);
        });

        EXPECT_EQ (snap.image.getWidth(), (int) std::ceil (40.0f * scale));
        EXPECT_EQ (snap.inkBounds(), juce::Rectangle<float> (10, 4, 8, 6)) << scale;
        // The search area ends at x = 12, so only the columns from 10 to 12 of the rectangle
        // remain.
        EXPECT_EQ (snap.inkBounds ({}, 0, { 0, 0, 12, 20 }), juce::Rectangle<float> (10, 4, 2, 6)) << scale;
        EXPECT_TRUE (coloursNear (snap.pixel (12, 5), juce::Colours::red, 0)) << scale;
        // Ink is counted in physical pixels while the column is given in logical units: at scale
        // 1.5 the count is 9, and 9 / 1.5 = 6.
        EXPECT_NEAR (snap.inkInColumn (12) / scale, 6.0f, 0.01f) << scale;
        EXPECT_NEAR (snap.inkInRow (5) / scale, 8.0f, 0.01f) << scale;
    }
}

TEST (UiTestKit, ComponentsPaintOverTheGivenBackground)
{
    struct Box : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue.withAlpha (0.5f)); }
    } box;
    box.setSize (10, 10);

    const auto snap = renderComponent (box, 2.0f, juce::Colours::white);
    EXPECT_TRUE (coloursNear (snap.pixel (5, 5), over (juce::Colours::white, juce::Colours::blue.withAlpha (0.5f)), 1));
    // With white passed as the background, only pixels that differ from it count as ink.
    EXPECT_FALSE (snap.inkBounds (juce::Colours::white, 2).isEmpty());
    // Black and white differ by 255 in each colour channel, one more than this tolerance.
    EXPECT_FALSE (coloursNear (juce::Colours::white, juce::Colours::black, 254));
}

TEST (UiTestKit, ComparesImages)
{
    const auto a = renderDrawing (20, 20, 1.0f, [] (juce::Graphics& g) { g.fillAll (juce::Colours::black); });
    const auto b = renderDrawing (20, 20, 1.0f, [] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colour (0xff030303));
        g.fillRect (3, 4, 2, 5);
    });

    // The 2 by 5 patch differs by 3 in each colour channel. With no tolerance its 10 pixels count;
    // a tolerance of exactly 3 accepts them, so the limit is inclusive.
    EXPECT_EQ (countDifferentPixels (a.image, b.image), 10);
    EXPECT_EQ (countDifferentPixels (a.image, b.image, 3), 0);
    EXPECT_EQ (differenceBounds (a.image, b.image), juce::Rectangle<int> (3, 4, 2, 5));
}

TEST (UiTestKit, BuildsMouseEventsWithModifiers)
{
    juce::Component target;
    target.setSize (100, 100);

    const auto click = makeMouseEvent (target, { 10, 20 }, leftButton (juce::ModifierKeys::ctrlModifier), 2);
    EXPECT_EQ (click.position, juce::Point<float> (10, 20));
    EXPECT_TRUE (click.mods.isLeftButtonDown());
    EXPECT_TRUE (click.mods.isCtrlDown());
    EXPECT_FALSE (click.mods.isShiftDown());
    EXPECT_EQ (click.getNumberOfClicks(), 2);
    EXPECT_EQ (click.eventComponent, &target);
    EXPECT_FALSE (click.mouseWasDraggedSinceMouseDown());

    // The last argument is where the button went down. It turns the event into a drag, here of 40
    // - 10 = 30 units to the right.
    const auto drag = makeMouseEvent (target, { 40, 20 }, rightButton (juce::ModifierKeys::shiftModifier), 1, juce::Point<float> (10, 20));
    EXPECT_TRUE (drag.mods.isRightButtonDown());
    EXPECT_TRUE (drag.mods.isShiftDown());
    EXPECT_EQ (drag.getMouseDownPosition(), juce::Point<int> (10, 20));
    EXPECT_EQ (drag.getDistanceFromDragStartX(), 30);
    EXPECT_TRUE (drag.mouseWasDraggedSinceMouseDown());

    EXPECT_FLOAT_EQ (makeWheel (-0.25f).deltaY, -0.25f);
}

TEST (UiTestKit, PumpsTheMessageLoop)
{
    bool called = false;
    juce::MessageManager::callAsync ([&called] { called = true; });

    // callAsync only queues the callback; it runs once the loop is pumped.
    EXPECT_TRUE (pumpUntil ([&called] { return called; }, 1000));
    // A condition that never holds must end in false after the time limit, not hang.
    EXPECT_FALSE (pumpUntil ([] { return false; }, 30));
}
