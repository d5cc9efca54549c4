#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** Helpers for headless tests of anything that paints: render into an ARGB image at a
    display scale, probe pixels with a tolerance, find where the ink is, pump the message
    loop and synthesise mouse events. Coordinates given to a Snapshot are logical (the
    component's own); the image holds physical pixels (logical x scale). */
namespace veltrane::test
{
struct Snapshot
{
    juce::Image image;
    float scale = 1.0f;

    /** The pixel under a logical point (unpremultiplied ARGB). */
    juce::Colour pixel (float x, float y) const;

    /** Logical bounds of every pixel that differs from the background by more than the
        tolerance in any channel, looking only inside a logical area when one is given;
        empty when nothing was drawn there. */
    juce::Rectangle<float> inkBounds (juce::Colour background = juce::Colours::transparentBlack,
                                      int tolerance = 0, juce::Rectangle<float> within = {}) const;

    /** Logical bounds of the pixels whose colour passes the test, optionally inside an area. */
    juce::Rectangle<float> boundsWhere (const std::function<bool (juce::Colour)>& test,
                                        juce::Rectangle<float> within = {}) const;

    /** The brightest pixel (by perceived brightness) inside a logical area, or in the whole
        image: the core of a stroke or a glyph, where anti-aliasing has not mixed it. */
    juce::Colour brightestPixel (juce::Rectangle<float> within = {}) const;

    /** The sum of alpha / 255 over a physical column or row: how many pixels of ink it holds. */
    float inkInColumn (float x) const;
    float inkInRow (float y) const;
};

/** Paints with the given function into a width x height (logical) image at a scale; the
    image is filled with the background first. */
Snapshot renderDrawing (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw,
                        juce::Colour background = juce::Colours::transparentBlack);

/** Paints a component (and its children) the way its window would, at a scale. */
Snapshot renderComponent (juce::Component& component, float scale = 1.0f,
                          juce::Colour background = juce::Colours::transparentBlack);

/** Physical pixels that differ between two images of the same size by more than the tolerance. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0);
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b, int tolerance = 0);

/** Channel-wise comparison of two colours, for EXPECT_TRUE; the message shows both in hex. */
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

/** What a colour becomes when painted once over an opaque background. */
juce::Colour over (juce::Colour background, juce::Colour paint);

/** The colour with its alpha given as a byte, as colour constants are written (0x8c). */
juce::Colour alphaByte (juce::Colour colour, int alpha);

//==============================================================================
/** Runs the message loop for a while (timers, async calls, change messages). */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

//==============================================================================
/** Modifier sets for synthesised events: a button plus keys such as ModifierKeys::ctrlModifier. */
juce::ModifierKeys leftButton (int keyModifiers = 0);
juce::ModifierKeys rightButton (int keyModifiers = 0);

/** A mouse event on the component at a local position, as the main mouse source would send
    it. A different press position marks the event as part of a drag. */
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = leftButton(), int numberOfClicks = 1,
                                 std::optional<juce::Point<float>> pressPosition = {},
                                 juce::Time eventTime = juce::Time::getCurrentTime());

/** Wheel details for a vertical wheel move. */
juce::MouseWheelDetails makeWheel (float deltaY);

/** Hex ARGB text of a colour, for messages. */
juce::String toHex (juce::Colour colour);
} // namespace veltrane::test
