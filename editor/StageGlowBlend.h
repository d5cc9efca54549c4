#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** Blends a prepared premultiplied sprite straight into the pixels of the image a software
    renderer paints onto, with the same arithmetic the renderer uses for an image drawn at a
    whole pixel, but without building a clip edge table for every sprite and four pixels at a
    time where the processor allows. Only the columns of each row that hold ink are touched. */
namespace stage_blend
{
    /** The columns [begin, end) of one sprite row to blend; begin == end for none. */
    struct RowSpan
    {
        int begin = 0, end = 0;
    };

    /** Where an ARGB sprite has ink, row by row, at eight levels of faintness: at a low
        opacity a faint pixel rounds to no change at all, so the span to blend narrows. */
    class SpriteInk
    {
    public:
        SpriteInk() = default;

        /** With keepOpaqueRuns, also each row's widest run of opaque pixels, with a copy of them
            in three-byte RGB: at full strength those are copied, not blended (for a large,
            mostly opaque image such as the stage's room). */
        explicit SpriteInk (const juce::Image& sprite, bool keepOpaqueRuns = false);

        int getNumRows() const noexcept { return numRows; }

        /** The columns of the row that change anything when blended with the given multiplier
            (1 to 256, the renderer's scale for the opacity). */
        RowSpan getSpan (int row, juce::uint32 extra) const noexcept;

        /** The row's run of opaque pixels, and the same pixels as three-byte RGB; none unless kept. */
        RowSpan getOpaqueRun (int row) const noexcept;
        const juce::uint8* getPackedRow (int row) const noexcept;

    private:
        static constexpr int numLevels = 8; // pixels below 1, 2, 4 ... 128 lie outside level 0 ... 7
        std::vector<RowSpan> spans;
        std::vector<RowSpan> opaqueRuns;
        std::vector<juce::uint8> packed;
        int numRows = 0, width = 0;
    };

    /** True where blendSprite draws into g itself. */
    bool canBlendInto (juce::Graphics& g);

    /** Where g paints onto an opaque software image through a transform without rotation and a
        clip of rectangles (as a window's image under the editor's scaled body), the transform
        from g's coordinates to that image's pixels; nothing elsewhere. */
    std::optional<juce::AffineTransform> getDeviceTransform (juce::Graphics& g);

    /** As blendSprite, with the top-left pixel given in the image's own pixels, whatever g's
        transform (as long as getDeviceTransform serves g). */
    bool blendSpriteAt (juce::Graphics& g, const juce::Image& sprite, const SpriteInk& ink,
                        juce::Point<int> deviceTopLeft, juce::uint8 alpha);

    /** Blends a radial gradient squeezed to an ellipse, centred at a point of the image's own
        pixels, rx wide and ry high on each side, as the renderer fills one: each pixel takes the
        table's entry at its distance from the centre (scaled so that rx is numEntries - 1), and
        nothing outside the ellipse. False, having drawn nothing, where getDeviceTransform does
        not serve g. */
    bool blendGlow (juce::Graphics& g, juce::Point<float> deviceCentre, float rx, float ry,
                    const juce::PixelARGB* table, int numEntries);

    /** Blends the sprite with its top-left pixel at topLeft (in g's coordinates) at the opacity
        alpha, inside g's clip. Returns false, having drawn nothing, unless g paints onto an
        opaque software image through a whole-pixel translation and a rectangle clip: the caller then
        draws the sprite through the framework. */
    bool blendSprite (juce::Graphics& g, const juce::Image& sprite, const SpriteInk& ink,
                      juce::Point<int> topLeft, juce::uint8 alpha);
}
