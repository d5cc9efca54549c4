#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Blends a prepared premultiplied sprite straight into the pixels of the image a software
    renderer paints onto, with the same arithmetic the renderer uses for an image drawn at a
    whole pixel, but without building a clip edge table for every sprite and four pixels at a
    time where the processor allows. Only the columns of each row that hold ink are touched. */
namespace stage_blend
{
    /** The columns [begin, end) of one sprite row that hold any ink; begin == end for none. */
    struct RowSpan
    {
        int begin = 0, end = 0;
    };

    /** Finds the inked columns of each row of an ARGB sprite. */
    std::vector<RowSpan> findInkedSpans (const juce::Image& sprite);

    /** Blends the sprite with its top-left pixel at topLeft (in g's coordinates) at the opacity
        alpha, inside g's clip. Returns false, having drawn nothing, unless g paints onto an
        opaque software image through a whole-pixel translation and a rectangle clip: the caller then
        draws the sprite through the framework. */
    bool blendSprite (juce::Graphics& g, const juce::Image& sprite, const std::vector<RowSpan>& spans,
                      juce::Point<int> topLeft, juce::uint8 alpha);
}
