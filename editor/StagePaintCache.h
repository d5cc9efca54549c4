#pragma once

#include "editor/StageGlowBlend.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** Images the stage paints from instead of redrawing the same pixels every frame: the room
    (background, light, grid, guides and axis labels), rebuilt only when what it shows
    changes, each circle's glow, kept per colour, shape and display scale, and on a plain
    software frame the circle itself. A frame with dozens of circles then blends images
    where it would fill megapixels of gradients. */
class StagePaintCache
{
public:
    /** What the room image depends on. */
    struct RoomKey
    {
        int width = 0, height = 0;
        float scale = 0.0f, gridOpacity = 0.0f;
        bool levelMode = true;
        // Set by drawRoom: the frame's vertical scale and where in its pixel the room starts,
        // when the room is blended in one to one.
        float scaleY = 0.0f, phaseX = 0.0f, phaseY = 0.0f;
        bool layer = false;

        bool operator== (const RoomKey& o) const noexcept
        {
            return width == o.width && height == o.height && scale == o.scale
                && gridOpacity == o.gridOpacity && levelMode == o.levelMode
                && scaleY == o.scaleY && phaseX == o.phaseX && phaseY == o.phaseY && layer == o.layer;
        }
    };

    /** Draws the room from the image made for the key, making it with drawRoom when needed. */
    void drawRoom (juce::Graphics& g, const RoomKey& key, const std::function<void (juce::Graphics&)>& drawRoom);

    /** Draws a glow centred at the point, gw wide and gh high on each side, in the colour at
        the strength a: straight into the pixels of a window's image where the direct blend
        serves the frame (whatever its scale), else from a prepared image (the centre placed
        to a quarter of a physical pixel). */
    void drawGlow (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh, juce::Colour colour, float a);

    /** Draws a circle from a prepared image of what draw paints at a centre and radius, made
        at the frame's own scale (placed to a 64th of one of its pixels), blended straight into the frame. Returns false,
        drawing nothing, where the frame is not one the direct blend serves: the caller then
        draws the circle itself. */
    bool drawCircle (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour,
                     const std::function<void (juce::Graphics&, juce::Point<float>, float)>& draw);

    void clear();

    /** The number of glow images held. */
    int getNumGlows() const noexcept;

    /** Glow and circle images are kept up to this many bytes; the least recently used go first. */
    static constexpr size_t glowBudgetBytes = 24u << 20;

private:
    struct SpriteKey
    {
        enum Kind { glow, circle } kind;
        juce::uint32 argb;
        int gwKey, ghKey, rKey, scaleKey;  // quarters of a physical pixel; the scale in thousandths
        int phaseX, phaseY;                // where in its pixel the centre lies: in quarters for a glow, 64ths for a circle

        bool operator== (const SpriteKey& o) const noexcept
        {
            return kind == o.kind && argb == o.argb && gwKey == o.gwKey && ghKey == o.ghKey && rKey == o.rKey
                && scaleKey == o.scaleKey && phaseX == o.phaseX && phaseY == o.phaseY;
        }
    };

    struct Sprite
    {
        SpriteKey key;
        juce::Image image;
        stage_blend::SpriteInk ink;
        juce::Point<int> origin;           // the pixel of the image that holds the centre
        juce::uint32 lastUse;
    };

    const Sprite& prepare (const SpriteKey&, juce::Point<int> half, const std::function<void (juce::Graphics&, juce::Point<float>)>& draw);

    juce::Image room;
    stage_blend::SpriteInk roomInk;
    RoomKey roomKey;
    juce::HeapBlock<juce::PixelARGB> glowTable;
    std::vector<Sprite> sprites;
    size_t spriteBytes = 0;
    juce::uint32 useCounter = 0;
};

/** The glow gradient itself: c at alpha a inside the circle of radius r, falling through
    45 % and 12 % to nothing at gw, the whole squeezed vertically to gh. The prepared images
    are drawn with this, and tests compare against it. */
void drawGlowGradient (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh, juce::Colour c, float a);
