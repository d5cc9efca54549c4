/*
 * Renders drawings and components into in-memory ARGB images, measures the result, and drives the
 * message loop and builds mouse events for tests. Component rendering goes through the general
 * drawing path, which scales the graphics context so that painting code works in logical units
 * while the image holds physical pixels. Snapshot queries multiply incoming coordinates by that
 * same scale and divide resulting bounds by it, whereas image-to-image comparisons stay in
 * physical pixels. Tolerances mean the same thing throughout: the largest gap allowed in a single
 * channel.
 */
#include "UiTestKit.h"

#include "FakeInput.h"

#include <cmath>

namespace veltrane::test
{
namespace
{
    // Takes the worst channel rather than a sum: 0xff102030 against 0xff14202e gives max (0, 4, 0,
    // 2) = 4.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                           std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    juce::Image makeImage (int width, int height, float scale, juce::Colour background)
    {
        // Sizes round up so a partly covered last pixel is kept: width 101 at scale 1.5 is 151.5,
        // giving 152. The minimum of 1 keeps a zero-sized component from producing an invalid
        // image. The final argument clears the pixels to transparent, so only a visible background
        // needs filling below.
        juce::Image image (juce::Image::ARGB,
                           juce::jmax (1, (int) std::ceil ((float) width * scale)),
                           juce::jmax (1, (int) std::ceil ((float) height * scale)),
                           true);

        if (! background.isTransparent())
            image.clear (image.getBounds(), background);

        return image;
    }

    // The physical pixels under a logical area; the whole image for an empty area.
    juce::Rectangle<int> physicalRegion (const juce::Image& image, float scale, juce::Rectangle<float> within)
    {
        // Rounds outward: x 10 to 15 at scale 1.5 is 15 to 22.5 and covers pixels 15 to 22. A
        // non-empty area wholly outside the image yields an empty region, not the whole image, so
        // the scans then find nothing.
        return within.isEmpty() ? image.getBounds()
                                : (within * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    }

    template <typename Visit>
    void forEachDifference (const juce::Image& a, const juce::Image& b, int tolerance, Visit&& visit)
    {
        // The loops follow the size of a and read b at the same coordinates, so equal sizes are a
        // precondition; jassert checks it in debug builds only.
        jassert (a.getBounds() == b.getBounds());
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (channelDistance (da.getPixelColour (x, y), db.getPixelColour (x, y)) > tolerance)
                    visit (x, y);
    }
} // namespace

//==============================================================================
juce::Colour Snapshot::pixel (float x, float y) const
{
    // Floor picks the pixel that contains the point: x = 2.7 at scale 2 is 5.4, so column 5. A
    // point outside the image reads as transparent.
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

juce::Rectangle<float> Snapshot::inkBounds (juce::Colour background, int tolerance, juce::Rectangle<float> within) const
{
    const auto region = physicalRegion (image, scale, within);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // The extremes start inverted, so the first hit sets all four, and right stays -1 when no
    // pixel differs.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            if (channelDistance (data.getPixelColour (x, y), background) > tolerance)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        }
    }

    if (right < 0)
        return {};

    // right and bottom are inclusive indices, hence the + 1: columns 4 to 7 at scale 2 give a
    // width of 4 physical pixels, returned as x = 2, width 2.
    return juce::Rectangle<float> ((float) left, (float) top, (float) (right + 1 - left), (float) (bottom + 1 - top))
        / scale;
}

juce::Rectangle<float> Snapshot::boundsWhere (const std::function<bool (juce::Colour)>& test,
                                              juce::Rectangle<float> within) const
{
    const auto region = physicalRegion (image, scale, within);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> found;

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            if (test (data.getPixelColour (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first match seeds the bounds and later ones widen them; with no match the
                // result stays empty.
                found = found.isEmpty() ? pixel : found.getUnion (pixel);
            }
        }
    }

    return found.toFloat() / scale;
}

juce::Colour Snapshot::brightestPixel (juce::Rectangle<float> within) const
{
    const auto region = physicalRegion (image, scale, within);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Colour brightest;
    // Starting below zero lets even a fully transparent pixel, which scores 0, become the first
    // candidate. An empty region leaves the default transparent colour.
    float best = -1.0f;

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto colour = data.getPixelColour (x, y);
            // Weighting by alpha keeps faint edges from winning: white at a quarter alpha scores
            // about 0.25 and loses to an opaque grey of brightness 0.5. On a tie the first pixel
            // in row order stays.
            const auto brightness = colour.getPerceivedBrightness() * colour.getFloatAlpha();

            if (brightness > best)
            {
                best = brightness;
                brightest = colour;
            }
        }
    }

    return brightest;
}

// Only alpha counts, so this is meaningful on a transparent background: alphas 1, 0.5 and 0.5 sum
// to 2, while an opaque background adds 1 for each pixel of the height.
float Snapshot::inkInColumn (float x) const
{
    const auto px = (int) std::floor (x * scale);
    float sum = 0.0f;

    for (int y = 0; y < image.getHeight(); ++y)
        sum += image.getPixelAt (px, y).getFloatAlpha();

    return sum;
}

float Snapshot::inkInRow (float y) const
{
    const auto py = (int) std::floor (y * scale);
    float sum = 0.0f;

    for (int x = 0; x < image.getWidth(); ++x)
        sum += image.getPixelAt (x, py).getFloatAlpha();

    return sum;
}

//==============================================================================
Snapshot renderDrawing (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw,
                        juce::Colour background)
{
    Snapshot snapshot { makeImage (width, height, scale, background), scale };

    juce::Graphics g (snapshot.image);
    // Must precede the draw call, so that the callback's logical coordinates land on physical
    // pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return snapshot;
}

Snapshot renderComponent (juce::Component& component, float scale, juce::Colour background)
{
    // Passing true ignores the component's own alpha level. The size comes from the component, so
    // it must be set before rendering.
    return renderDrawing (component.getWidth(), component.getHeight(), scale,
                          [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); },
                          background);
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int count = 0;
    forEachDifference (a, b, tolerance, [&count] (int, int) { ++count; });
    return count;
}

// The result is in physical pixels, unlike the logical bounds a Snapshot returns; identical images
// give an empty rectangle.
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b, int tolerance)
{
    juce::Rectangle<int> bounds;
    forEachDifference (a, b, tolerance, [&bounds] (int x, int y)
    {
        const juce::Rectangle<int> pixel (x, y, 1, 1);
        bounds = bounds.isEmpty() ? pixel : bounds.getUnion (pixel);
    });
    return bounds;
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << toHex (actual) << " is not within " << tolerance
                                         << " of " << toHex (expected);
}

juce::Colour alphaByte (juce::Colour colour, int alpha)
{
    // The cast selects the byte overload of withAlpha; the float one expects 0 to 1. An alpha of
    // 0x8c is thus 140 of 255, and values above 255 wrap.
    return colour.withAlpha ((juce::uint8) alpha);
}

juce::Colour over (juce::Colour background, juce::Colour paint)
{
    return background.overlaidWith (paint);
}

//==============================================================================
void pumpMessages (int milliseconds)
{
    if (auto* input = FakeInput::inUse())
        input->wakeFramework();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout, and one met during the last slice still counts.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        // Short slices bring the condition up for testing often, but a slow callback can still
        // carry the wait past the deadline.
        pumpMessages (5);
    }

    return true;
}

//==============================================================================
juce::ModifierKeys leftButton (int keyModifiers)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keyModifiers);
}

juce::ModifierKeys rightButton (int keyModifiers)
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | keyModifiers);
}

juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                 int numberOfClicks, std::optional<juce::Point<float>> pressPosition,
                                 juce::Time eventTime)
{
    const auto press = pressPosition.value_or (position);

    // The same time serves as event and press time, so the press has no duration. With a press at
    // (10, 10) and a position of (30, 10), the event reports a drag offset of (20, 0) and is
    // flagged as moved. Nothing is dispatched; the caller hands the event to a handler.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, eventTime,
             press, eventTime, numberOfClicks, press != position };
}

juce::MouseWheelDetails makeWheel (float deltaY)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

juce::String toHex (juce::Colour colour)
{
    // Padding keeps the alpha digits visible when they are zero: 0x000000ff would otherwise print
    // as 0xff.
    return "0x" + juce::String::toHexString ((int) colour.getARGB()).paddedLeft ('0', 8);
}
} // namespace veltrane::test
