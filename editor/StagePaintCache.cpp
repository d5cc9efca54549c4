#include "editor/StagePaintCache.h"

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
void StagePaintCache::drawRoom (juce::Graphics& g, const RoomKey& requested, const std::function<void (juce::Graphics&)>& draw)
{
    auto key = requested;
    key.scale = physicalScale (g);

    if (key.width <= 0 || key.height <= 0)
        return;

    if (room.isNull() || ! (key == roomKey))
    {
        // Opaque, so that drawing it onto a window's own RGB image is a plain copy.
        room = juce::Image (juce::Image::RGB,
                            juce::jmax (1, juce::roundToInt ((float) key.width * key.scale)),
                            juce::jmax (1, juce::roundToInt ((float) key.height * key.scale)),
                            true);
        juce::Graphics rg (room);
        rg.addTransform (juce::AffineTransform::scale (key.scale));
        draw (rg);
        roomKey = key;
    }

    blitPhysical (g, room, {}, key.scale);
}

namespace
{
    // Shape and position in quarters of a physical pixel: the picture stays within a few
    // steps of alpha of the drawing, and a circle that stands still reuses one image.
    int quarters (float v) { return juce::roundToInt (v * 4.0f); }
}

const StagePaintCache::Sprite& StagePaintCache::prepare (const SpriteKey& key, juce::Point<int> half,
                                                        const std::function<void (juce::Graphics&, juce::Point<float>)>& draw)
{
    auto found = std::find_if (sprites.begin(), sprites.end(), [&key] (const Sprite& s) { return s.key == key; });

    if (found == sprites.end())
    {
        Sprite sprite { key, juce::Image (juce::Image::ARGB, 2 * half.x + 1, 2 * half.y + 1, true), {}, half, 0 };

        {
            juce::Graphics ig (sprite.image);
            draw (ig, { (float) half.x + (float) key.phaseX * 0.25f, (float) half.y + (float) key.phaseY * 0.25f });
        }

        sprite.ink = stage_blend::SpriteInk (sprite.image);

        const auto bytesOf = [] (const Sprite& s) { return (size_t) s.image.getWidth() * (size_t) s.image.getHeight() * 4u; };
        const auto bytes = bytesOf (sprite);

        while (! sprites.empty() && spriteBytes + bytes > glowBudgetBytes)
        {
            auto oldest = std::min_element (sprites.begin(), sprites.end(),
                                            [] (const Sprite& x, const Sprite& y) { return x.lastUse < y.lastUse; });
            spriteBytes -= bytesOf (*oldest);
            sprites.erase (oldest);
        }

        spriteBytes += bytes;
        sprites.push_back (std::move (sprite));
        found = sprites.end() - 1;
    }

    found->lastUse = ++useCounter;
    return *found;
}

void StagePaintCache::drawGlow (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh,
                                juce::Colour colour, float a)
{
    if (! (a > 0.0f && gw > 0.0f && gh > 0.0f && r >= 0.0f) || ! std::isfinite (centre.x + centre.y + gw + gh + r))
        return;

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

bool StagePaintCache::drawCircle (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour,
                                  const std::function<void (juce::Graphics&, juce::Point<float>, float)>& draw)
{
    if (! (r > 0.0f) || ! std::isfinite (centre.x + centre.y + r) || ! stage_blend::canBlendInto (g))
        return false;

    const auto rKey = quarters (r);
    const auto px = quarters (centre.x);
    const auto py = quarters (centre.y);
    const SpriteKey key { SpriteKey::circle, colour.getARGB(), 0, 0, rKey, 1000, px & 3, py & 3 };

    // Room for the shadow below the circle and the outline's half pixel.
    const auto radius = (float) rKey * 0.25f;
    const juce::Point<int> half ((int) std::ceil (1.1f * radius) + 2, (int) std::ceil (1.7f * radius) + 2);
    const auto& sprite = prepare (key, half, [&] (juce::Graphics& ig, juce::Point<float> c) { draw (ig, c, radius); });

    return stage_blend::blendSprite (g, sprite.image, sprite.ink, { (px >> 2) - half.x, (py >> 2) - half.y }, 255);
}

int StagePaintCache::getNumGlows() const noexcept
{
    return (int) std::count_if (sprites.begin(), sprites.end(), [] (const Sprite& s) { return s.key.kind == SpriteKey::glow; });
}

void StagePaintCache::clear()
{
    room = {};
    roomKey = {};
    sprites.clear();
    spriteBytes = 0;
}
