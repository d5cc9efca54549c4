#include "editor/StagePaintCache.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    float physicalScale (juce::Graphics& g)
    {
        const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
        return std::isfinite (s) && s > 0.0f ? s : 1.0f;
    }

    // Draws an image made at the context's physical scale one image pixel per physical
    // pixel, at a whole physical pixel, so the renderer blits it instead of resampling.
    void blitPhysical (juce::Graphics& g, const juce::Image& image, juce::Point<float> topLeft, float scale)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (topLeft));
    }
}

//==============================================================================
void drawGlowGradient (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh, juce::Colour c, float a)
{
    if (! (gw > 0.0f && gh > 0.0f))
        return;

    const auto k = juce::jlimit (0.0f, 1.0f, r / gw);
    juce::ColourGradient gradient (c.withAlpha (a), centre.x, centre.y, c.withAlpha (0.0f), centre.x + gw, centre.y, true);
    gradient.addColour (k, c.withAlpha (a));
    gradient.addColour (k + 0.3f * (1.0f - k), c.withAlpha (0.45f * a));
    gradient.addColour (k + 0.65f * (1.0f - k), c.withAlpha (0.12f * a));

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (1.0f, gh / gw, centre.x, centre.y));
    g.setGradientFill (gradient);
    g.fillEllipse (centre.x - gw, centre.y - gw, 2.0f * gw, 2.0f * gw);
}

//==============================================================================
bool StagePaintCache::blendLayer (Layer& target, juce::Graphics& g, const RoomKey& requested,
                                 const std::function<void (juce::Graphics&)>& draw, bool opaqueRuns)
{
    const auto device = stage_blend::getDeviceTransform (g);

    if (! device.has_value())
        return false;

    // Made through the frame's own transform less its whole pixels, so the image lines up
    // with the frame's pixels and is blended in one to one; transparent where the layer
    // covers a pixel only in part, as the frame's own edge pixels are.
    const juce::Point<int> whole ((int) std::floor (device->getTranslationX()), (int) std::floor (device->getTranslationY()));
    auto key = requested;
    key.scale = device->mat00;
    key.scaleY = device->mat11;
    key.phaseX = device->getTranslationX() - (float) whole.x;
    key.phaseY = device->getTranslationY() - (float) whole.y;
    key.layer = true;

    if (target.image.isNull() || ! (key == target.key))
    {
        const auto fraction = juce::AffineTransform::scale (key.scale, key.scaleY).translated (key.phaseX, key.phaseY);
        const auto size = juce::Rectangle<int> (key.width, key.height).transformedBy (fraction);
        target.image = juce::Image (juce::Image::ARGB, juce::jmax (1, size.getRight()), juce::jmax (1, size.getBottom()), true);

        {
            juce::Graphics lg (target.image);
            lg.addTransform (fraction);
            lg.reduceClipRegion (0, 0, key.width, key.height);
            draw (lg);
        }

        target.ink = stage_blend::SpriteInk (target.image, opaqueRuns);
        target.key = key;
    }

    return stage_blend::blendSpriteAt (g, target.image, target.ink, whole, 255);
}

void StagePaintCache::drawLayer (juce::Graphics& g, const RoomKey& key, const std::function<void (juce::Graphics&)>& draw)
{
    if (key.width > 0 && key.height > 0 && ! blendLayer (layer, g, key, draw, false))
        draw (g);
}

void StagePaintCache::drawRoom (juce::Graphics& g, const RoomKey& requested, const std::function<void (juce::Graphics&)>& draw)
{
    if (requested.width <= 0 || requested.height <= 0)
        return;

    if (blendLayer (room, g, requested, draw, true))
        return;

    auto key = requested;
    key.scale = physicalScale (g);

    if (room.image.isNull() || ! (key == room.key))
    {
        // Opaque, so that drawing it onto a window's own RGB image is a plain copy.
        room.image = juce::Image (juce::Image::RGB,
                                  juce::jmax (1, juce::roundToInt ((float) key.width * key.scale)),
                                  juce::jmax (1, juce::roundToInt ((float) key.height * key.scale)),
                                  true);
        juce::Graphics rg (room.image);
        rg.addTransform (juce::AffineTransform::scale (key.scale));
        draw (rg);
        room.key = key;
    }

    blitPhysical (g, room.image, {}, key.scale);
}

namespace
{
    // Shape and position in quarters of a physical pixel: the picture stays within a few
    // steps of alpha of the drawing, and a circle that stands still reuses one image.
    int quarters (float v) { return juce::roundToInt (v * 4.0f); }
}

void StagePaintCache::evictFor (size_t bytes)
{
    if (spriteBytes + bytes <= glowBudgetBytes)
        return;

    // The least recently used go first, down to three quarters of the budget, so that a frame
    // of new images does not search the whole cache for each one.
    std::vector<std::pair<juce::uint32, const SpriteKey*>> byAge;
    byAge.reserve (sprites.size());

    for (const auto& [key, sprite] : sprites)
        byAge.emplace_back (sprite.lastUse, &key);

    std::sort (byAge.begin(), byAge.end(), [] (const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<SpriteKey> gone;

    for (const auto& [lastUse, key] : byAge)
    {
        if (spriteBytes + bytes <= glowBudgetBytes / 4 * 3)
            break;

        const auto& image = sprites.at (*key).image;
        spriteBytes -= (size_t) image.getWidth() * (size_t) image.getHeight() * 4u;
        gone.push_back (*key);
    }

    for (const auto& key : gone)
        sprites.erase (key);
}

const StagePaintCache::Sprite& StagePaintCache::prepare (const SpriteKey& key, juce::Point<int> half,
                                                        const std::function<void (juce::Graphics&, juce::Point<float>)>& draw)
{
    auto found = sprites.find (key);

    if (found == sprites.end())
    {
        Sprite sprite { key, juce::Image (juce::Image::ARGB, 2 * half.x + 1, 2 * half.y + 1, true), {}, half, 0 };

        {
            juce::Graphics ig (sprite.image);
            const auto step = key.kind == SpriteKey::glow ? 0.25f : 1.0f / (float) shapeSubpixels;
            draw (ig, { (float) half.x + (float) key.phaseX * step, (float) half.y + (float) key.phaseY * step });
        }

        sprite.ink = stage_blend::SpriteInk (sprite.image);

        const auto bytes = (size_t) sprite.image.getWidth() * (size_t) sprite.image.getHeight() * 4u;
        evictFor (bytes);
        spriteBytes += bytes;
        found = sprites.emplace (key, std::move (sprite)).first;
    }

    found->second.lastUse = ++useCounter;
    return found->second;
}

void StagePaintCache::drawGlow (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh,
                                juce::Colour colour, float a)
{
    if (! (a > 0.0f && gw > 0.0f && gh > 0.0f && r >= 0.0f) || ! std::isfinite (centre.x + centre.y + gw + gh + r))
        return;

    if (const auto device = stage_blend::getDeviceTransform (g))
    {
        // Straight into the frame's pixels through its transform, with the renderer's own
        // colour table: no image to prepare however the glow's size moves with the audio.
        const auto fill = juce::AffineTransform::scale (1.0f, gh / gw, centre.x, centre.y).followedBy (*device);
        const auto k = juce::jlimit (0.0f, 1.0f, r / gw);
        juce::ColourGradient gradient (colour.withAlpha (a), centre.x, centre.y, colour.withAlpha (0.0f), centre.x + gw, centre.y, true);
        gradient.addColour (k, colour.withAlpha (a));
        gradient.addColour (k + 0.3f * (1.0f - k), colour.withAlpha (0.45f * a));
        gradient.addColour (k + 0.65f * (1.0f - k), colour.withAlpha (0.12f * a));

        const auto numEntries = gradient.createLookupTable (fill, glowTable);
        // The renderer samples a gradient half a pixel up and left of each pixel's centre.
        const auto deviceCentre = centre.transformedBy (*device) - juce::Point<float> (0.5f, 0.5f);

        if (stage_blend::blendGlow (g, deviceCentre, gw * device->mat00, gh * device->mat11, glowTable, numEntries))
            return;
    }

    const auto scale = physicalScale (g);
    const auto gwKey = juce::jmax (1, quarters (gw * scale));
    const auto ghKey = juce::jmax (1, quarters (gh * scale));
    const auto rKey = quarters (r * scale);
    const auto px = quarters (centre.x * scale);
    const auto py = quarters (centre.y * scale);

    const SpriteKey key { SpriteKey::glow, colour.withAlpha ((juce::uint8) 255).getARGB(), gwKey, ghKey, rKey,
                          juce::roundToInt (scale * 1000.0f), px & 3, py & 3 };

    const auto& sprite = prepare (key, { (gwKey + 3) / 4 + 2, (ghKey + 3) / 4 + 2 }, [&key] (juce::Graphics& ig, juce::Point<float> c)
    {
        drawGlowGradient (ig, c, (float) key.rKey * 0.25f, (float) key.gwKey * 0.25f, (float) key.ghKey * 0.25f, juce::Colour (key.argb), 1.0f);
    });

    // The whole physical pixel the centre lies in, less the image's own centre offset.
    const juce::Point<int> topLeft ((px >> 2) - sprite.origin.x, (py >> 2) - sprite.origin.y);
    const auto opacity = juce::jlimit (0.0f, 1.0f, a);

    if (scale == 1.0f && stage_blend::blendSprite (g, sprite.image, sprite.ink, topLeft, juce::Colours::black.withAlpha (opacity).getAlpha()))
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);

    // Only inside the ellipse has the image any ink: its corners need no blending.
    juce::Path ellipse;
    ellipse.addEllipse (centre.x - gw - 1.0f, centre.y - gh - 1.0f, 2.0f * gw + 2.0f, 2.0f * gh + 2.0f);
    g.reduceClipRegion (ellipse);
    blitPhysical (g, sprite.image, topLeft.toFloat() / scale, scale);
}

bool StagePaintCache::drawShape (juce::Graphics& g, SpriteKey::Kind kind, juce::Point<float> centre, float size,
                                 juce::Colour colour, Extent extent, Placement placement, const ShapeDrawer& draw)
{
    if (! (size > 0.0f) || ! std::isfinite (centre.x + centre.y + size))
        return false;

    const auto device = stage_blend::getDeviceTransform (g);

    // Round shapes only: a transform that stretches one way is left to the framework.
    if (! device.has_value() || std::abs (device->mat00 - device->mat11) > 1.0e-4f * device->mat00 || ! (device->mat00 > 0.0f))
        return false;

    const auto scale = device->mat00;
    const auto at = centre.transformedBy (*device);
    // Sized to a 64th of a pixel: a quarter would move a handle's thin ring visibly.
    const auto sizeKey = juce::roundToInt (size * scale * 64.0f);
    const auto step = placement == Placement::still ? 1 : shapeSubpixels / 4;
    const auto px = juce::roundToInt (at.x * (float) shapeSubpixels / (float) step) * step;
    const auto py = juce::roundToInt (at.y * (float) shapeSubpixels / (float) step) * step;
    const SpriteKey key { kind, colour.getARGB(), 0, 0, sizeKey, juce::roundToInt (scale * 1000.0f),
                          px & (shapeSubpixels - 1), py & (shapeSubpixels - 1) };

    const auto deviceSize = (float) sizeKey / 64.0f;
    const juce::Point<int> half ((int) std::ceil (extent.ax * deviceSize + extent.bx * scale) + 2,
                                 (int) std::ceil (extent.ay * deviceSize + extent.by * scale) + 2);
    const auto& sprite = prepare (key, half, [&] (juce::Graphics& ig, juce::Point<float> c)
    {
        ig.addTransform (juce::AffineTransform::scale (scale));
        draw (ig, c / scale, deviceSize / scale);
    });

    return stage_blend::blendSpriteAt (g, sprite.image, sprite.ink, { (px >> shapeSubpixelBits) - half.x, (py >> shapeSubpixelBits) - half.y }, 255);
}

bool StagePaintCache::drawCircle (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour,
                                  Placement placement, const ShapeDrawer& draw)
{
    // Room for the shadow below the circle and the outline's half pixel.
    return drawShape (g, SpriteKey::circle, centre, r, colour, { 1.1f, 0.5f, 1.7f, 0.5f }, placement, draw);
}

bool StagePaintCache::drawHandle (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour,
                                  Placement placement, const ShapeDrawer& draw)
{
    return drawShape (g, SpriteKey::handle, centre, r, colour, { 1.0f, 1.0f, 1.0f, 1.0f }, placement, draw);
}

bool StagePaintCache::drawBar (juce::Graphics& g, juce::Point<float> centre, float halfLength, juce::Colour colour,
                               Placement placement, const ShapeDrawer& draw)
{
    return drawShape (g, SpriteKey::bar, centre, halfLength, colour, { 1.0f, 0.5f, 0.0f, 1.5f }, placement, draw);
}

int StagePaintCache::getNumGlows() const noexcept
{
    return (int) std::count_if (sprites.begin(), sprites.end(), [] (const auto& s) { return s.first.kind == SpriteKey::glow; });
}

int StagePaintCache::getNumImages() const noexcept
{
    return (int) sprites.size();
}

const StagePaintCache::NameLine& StagePaintCache::getNameLine (const juce::Font& font, const juce::String& name)
{
    // Names come and go with renames: a few hundred are plenty to keep.
    if (! nameFont.has_value() || ! (font == *nameFont) || nameLines.size() > 512)
    {
        nameLines.clear();
        nameFont = font;
    }

    auto found = nameLines.find (name);

    if (found == nameLines.end())
    {
        NameLine line;
        line.glyphs.addCurtailedLineOfText (font, name, 0.0f, 0.0f, 160.0f, true);
        line.glyphs.justifyGlyphs (0, line.glyphs.getNumGlyphs(), 0.0f, 0.0f, 160.0f, 18.0f, juce::Justification::centred);
        line.width = cstl::ui::getTextWidth (font, name);
        found = nameLines.emplace (name, std::move (line)).first;
    }

    return found->second;
}

void StagePaintCache::clear()
{
    nameLines.clear();
    room = {};
    layer = {};
    sprites.clear();
    spriteBytes = 0;
}
