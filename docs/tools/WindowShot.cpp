/*
 * Paints a component twice into window-like images, once starting from black and once from white,
 * and takes the difference between the two as the measure of what the painting left open.
 * paintAsWindow keeps the picture over black and counts the open pixels in a WindowShot, which
 * checkPainted then turns into messages and a verdict. comparePixels measures two finished
 * pictures with the same channel difference, and writePng saves one. The functions share no state,
 * so everything passes through their arguments and results.
 */
#include "WindowShot.h"

#include "WindowPixels.h"

#include <iostream>

namespace
{
// Paints the component into a window image whose pixels start in the given grey.
juce::Image paintOver (juce::Component& component, juce::uint8 grey)
{
    // The image below takes shared ownership of this object, so the raw pointer stays valid for
    // the marker check as long as image lives.
    auto* window = new veltrane::test::WindowPixels (component.getWidth(), component.getHeight());

    // Each pixel has four bytes. Only the first three get the grey; the fourth is left alone, as
    // markersIntact checks it after the painting.
    for (size_t i = 0; i < window->bytes.size(); i += 4)
        std::fill_n (window->bytes.begin() + (std::ptrdiff_t) i, 3, grey);

    juce::Image image (window);

    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }

    // A damaged marker is only reported; the image is returned all the same.
    if (! window->markersIntact())
        std::cerr << "Painting wrote into the window's fourth bytes" << std::endl;

    return image;
}

// The largest difference of the three colour channels, alpha left out: (10, 20, 30) against (12,
// 20, 25) gives 5.
int channelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}
} // namespace

WindowShot paintAsWindow (juce::Component& component)
{
    const auto overBlack = paintOver (component, 0);

    // Painted again over white: where the two differ, the window's black shows through.
    const auto overWhite = paintOver (component, 255);

    WindowShot shot;
    // Not cleared, since the loop below writes every pixel.
    shot.pixels = juce::Image (juce::Image::RGB, overBlack.getWidth(), overBlack.getHeight(), false, juce::SoftwareImageType());

    const juce::Image::BitmapData black (overBlack, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData white (overWhite, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (shot.pixels, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < black.height; ++y)
    {
        for (int x = 0; x < black.width; ++x)
        {
            const auto c = black.getPixelColour (x, y);
            // What shows of the background is the share the painting did not cover: 0 for an
            // opaque pixel, about 127 for one covered by half, 255 for one never touched.
            const auto showing = channelDifference (c, white.getPixelColour (x, y));
            to.setPixelColour (x, y, c);

            // A level or two is the rounding of a pixel the body covers all but a sliver of.
            shot.unpainted += showing == 255 ? 1 : 0;
            shot.partlyPainted += showing > 2 && showing < 255 ? 1 : 0;
            shot.mostShowing = juce::jmax (shot.mostShowing, showing);
        }
    }

    return shot;
}

// Partly painted pixels are reported but do not fail the check.
bool checkPainted (const WindowShot& shot, const juce::String& name)
{
    if (shot.partlyPainted > 0)
        std::cerr << name << ": " << shot.partlyPainted << " pixels of the window are painted only in part (up to "
                  << shot.mostShowing << " levels of the window's black show through)" << std::endl;

    if (shot.unpainted > 0)
        std::cerr << name << ": " << shot.unpainted << " pixels of the window are not painted" << std::endl;

    return shot.unpainted == 0;
}

PixelDifference comparePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int levels)
{
    PixelDifference difference;
    // Clipped to both images, so no pixel is read outside either. An area that misses them leaves
    // both results at 0.
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto d = channelDifference (da.getPixelColour (x, y), db.getPixelColour (x, y));
            difference.largest = juce::jmax (difference.largest, d);
            // Strictly more than levels: with 2, a difference of 2 is not counted and one of 3 is.
            // The largest difference is taken over all pixels of the area, whatever the limit.
            difference.count += d > levels ? 1 : 0;
        }
    }

    return difference;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The output stream would otherwise append to an existing file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto ok = stream.openedOk() && png.writeImageToStream (image, stream);

    if (ok)
        std::cout << "Wrote " << file.getFullPathName() << std::endl;
    else
        std::cerr << "Could not write " << file.getFullPathName() << std::endl;

    return ok;
}
