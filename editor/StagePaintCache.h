#pragma once

#include "editor/StageGlowBlend.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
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

    /** What draw paints over the area from the top left, key.width by key.height (the fade
        over the top of the stage, the stage area's surface): from an image made at the frame's
        own scale where the direct blend serves the frame, else drawn as it comes. One such
        layer a cache. */
    void drawLayer (juce::Graphics& g, const RoomKey& key, const std::function<void (juce::Graphics&)>& draw);

    /** Draws a glow centred at the point, gw wide and gh high on each side, in the colour at
        the strength a: straight into the pixels of a window's image where the direct blend
        serves the frame (whatever its scale), else from a prepared image (the centre placed
        to a quarter of a physical pixel). */
    void drawGlow (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh, juce::Colour colour, float a);

    /** Where a shape drawn from a prepared image lands: to a 1024th of a frame pixel while it
        stands still, so that even a handle's thin ring lands where the framework would draw it,
        and to a quarter while it moves, so a moving circle soon finds its images again instead of
        preparing new ones every frame. */
    enum class Placement
    {
        still,
        moving
    };

    /** What draw paints at a centre (in the caller's coordinates, and the size given back to
        it as the image was made for), drawn from an image prepared at the frame's own scale
        and blended straight into the frame. Returns false, drawing nothing, where the frame is
        not one the direct blend serves or is stretched one way: the caller then draws the shape
        itself. */
    using ShapeDrawer = std::function<void (juce::Graphics&, juce::Point<float> centre, float size)>;

    /** A circle of radius r with its shadow below it. */
    bool drawCircle (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour, Placement, const ShapeDrawer& draw);

    /** A spread handle: a ring of radius r with a stroke of up to 1.6. */
    bool drawHandle (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour, Placement, const ShapeDrawer& draw);

    /** The spread bar, halfLength to each side of the centre and 2 high. */
    bool drawBar (juce::Graphics& g, juce::Point<float> centre, float halfLength, juce::Colour colour, Placement, const ShapeDrawer& draw);

    /** A track name laid out as the label draws it: cut to 160 wide with an ellipsis and
        centred in a box of 160 by 18 at the origin, with its full width in the font. Kept per
        name, for the font last asked for, so a frame lays out no text. */
    struct NameLine
    {
        juce::GlyphArrangement glyphs;
        float width = 0.0f;
    };

    const NameLine& getNameLine (const juce::Font& font, const juce::String& name);

    void clear();

    /** The number of glow images held, and of all images. */
    int getNumGlows() const noexcept;
    int getNumImages() const noexcept;

    /** Glow and circle images are kept up to this many bytes; the least recently used go first. */
    static constexpr size_t glowBudgetBytes = 24u << 20;

private:
    struct SpriteKey
    {
        enum Kind { glow, circle, handle, bar } kind;
        juce::uint32 argb;
        int gwKey, ghKey, rKey, scaleKey;  // quarters of a physical pixel (64ths for a shape's size); the scale in thousandths
        int phaseX, phaseY;                // where in its pixel the centre lies: in quarters for a glow, shapeSubpixels for a shape

        bool operator== (const SpriteKey& o) const noexcept
        {
            return kind == o.kind && argb == o.argb && gwKey == o.gwKey && ghKey == o.ghKey && rKey == o.rKey
                && scaleKey == o.scaleKey && phaseX == o.phaseX && phaseY == o.phaseY;
        }
    };

    struct SpriteKeyHash
    {
        size_t operator() (const SpriteKey& k) const noexcept
        {
            size_t h = (size_t) k.kind;

            for (const auto v : { (int) k.argb, k.gwKey, k.ghKey, k.rKey, k.scaleKey, k.phaseX, k.phaseY })
                h = h * 1000003u ^ (size_t) (juce::uint32) v;

            return h;
        }
    };

    static constexpr int shapeSubpixelBits = 10, shapeSubpixels = 1 << shapeSubpixelBits;

    /** How far a shape reaches from its centre, in the frame's pixels: a * size + b * scale, plus two. */
    struct Extent
    {
        float ax, bx, ay, by;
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
    bool drawShape (juce::Graphics&, SpriteKey::Kind, juce::Point<float> centre, float size, juce::Colour, Extent, Placement, const ShapeDrawer&);
    void evictFor (size_t bytes);

    std::optional<juce::Font> nameFont;
    std::map<juce::String, NameLine> nameLines;
    /** An image made at the frame's own scale, of the view's area from its top left, key.width by key.height. */
    struct Layer
    {
        juce::Image image;
        stage_blend::SpriteInk ink;
        RoomKey key;
    };

    bool blendLayer (Layer&, juce::Graphics&, const RoomKey&, const std::function<void (juce::Graphics&)>& draw, bool opaqueRuns);

    Layer room, layer;
    juce::HeapBlock<juce::PixelARGB> glowTable;
    std::unordered_map<SpriteKey, Sprite, SpriteKeyHash> sprites;
    size_t spriteBytes = 0;
    juce::uint32 useCounter = 0;
};

/** The glow gradient itself: c at alpha a inside the circle of radius r, falling through
    45 % and 12 % to nothing at gw, the whole squeezed vertically to gh. The prepared images
    are drawn with this, and tests compare against it. */
void drawGlowGradient (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh, juce::Colour c, float a);
