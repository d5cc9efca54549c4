#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component painted the way its window paints it on screen: paintEntireComponent into an
    opaque image of four bytes a pixel, as a software-rendered X11 window has, cleared to black
    first as the X11 window's image is, so the stage takes the same path it takes in a host.
    The pixels come back in a plain RGB image. */
struct WindowShot
{
    juce::Image pixels;
    int unpainted = 0;     // pixels nothing painted on
    int partlyPainted = 0; // pixels painted only in part, where the black shows through
    int mostShowing = 0;   // the most levels of the black that show through one of them
};

WindowShot paintAsWindow (juce::Component& component);

/** Says on the error output what of the window was left unpainted; false when a pixel was
    not painted at all, which a picture must not have. */
bool checkPainted (const WindowShot& shot, const juce::String& name);

/** How far two pictures of the same size differ inside an area: the largest difference of
    any channel, and the pixels differing by more than the given levels. */
struct PixelDifference
{
    int largest = 0;
    int count = 0;
};

PixelDifference comparePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int levels);

/** Writes the image as a PNG file, saying so on the standard output (or the error output when
    it could not). */
bool writePng (const juce::Image& image, const juce::File& file);
