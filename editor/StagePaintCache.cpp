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

void StagePaintCache::drawGlow (juce::Graphics& g, juce::Point<float> centre, float r, float gw, float gh,
                                juce::Colour colour, float a)
{
    if (! (a > 0.0f && gw > 0.0f && gh > 0.0f && r >= 0.0f) || ! std::isfinite (centre.x + centre.y + gw + gh + r))
        return;

    const auto scale = physicalScale (g);
    const auto argb = colour.withAlpha ((juce::uint8) 255).getARGB();

    // Shape and position in quarters of a physical pixel: the picture stays within a few
    // steps of alpha of the gradient, and a circle that stands still reuses one image.
    const auto quarters = [] (float v) { return juce::roundToInt (v * 4.0f); };
    const auto gwKey = juce::jmax (1, quarters (gw * scale));
    const auto ghKey = juce::jmax (1, quarters (gh * scale));
    const auto rKey = quarters (r * scale);
    const auto scaleKey = juce::roundToInt (scale * 1000.0f);

    const auto px = quarters (centre.x * scale);
    const auto py = quarters (centre.y * scale);
    const auto phaseX = px & 3, phaseY = py & 3;

    auto found = std::find_if (glows.begin(), glows.end(), [&] (const Glow& glow)
    {
        return glow.argb == argb && glow.gwKey == gwKey && glow.ghKey == ghKey && glow.rKey == rKey
            && glow.scaleKey == scaleKey && glow.phaseX == phaseX && glow.phaseY == phaseY;
    });

    if (found == glows.end())
    {
        const auto halfW = (gwKey + 3) / 4 + 2;
        const auto halfH = (ghKey + 3) / 4 + 2;
        Glow glow { argb, gwKey, ghKey, rKey, scaleKey, phaseX, phaseY, {}, {}, { halfW, halfH }, 0 };
        glow.image = juce::Image (juce::Image::ARGB, 2 * halfW + 1, 2 * halfH + 1, true);

        {
            juce::Graphics ig (glow.image);
            drawGlowGradient (ig, { (float) halfW + (float) phaseX * 0.25f, (float) halfH + (float) phaseY * 0.25f },
                              (float) rKey * 0.25f, (float) gwKey * 0.25f, (float) ghKey * 0.25f, juce::Colour (argb), 1.0f);
        }

        glow.ink = stage_blend::SpriteInk (glow.image);

        const auto bytes = (size_t) glow.image.getWidth() * (size_t) glow.image.getHeight() * 4u;

        while (! glows.empty() && glowBytes + bytes > glowBudgetBytes)
        {
            auto oldest = std::min_element (glows.begin(), glows.end(),
                                            [] (const Glow& x, const Glow& y) { return x.lastUse < y.lastUse; });
            glowBytes -= (size_t) oldest->image.getWidth() * (size_t) oldest->image.getHeight() * 4u;
            glows.erase (oldest);
        }

        glowBytes += bytes;
        glows.push_back (std::move (glow));
        found = glows.end() - 1;
    }

    found->lastUse = ++useCounter;

    // The whole physical pixel the centre lies in, less the image's own centre offset.
    const juce::Point<int> topLeft ((px >> 2) - found->origin.x, (py >> 2) - found->origin.y);
    const auto opacity = juce::jlimit (0.0f, 1.0f, a);

    if (scale == 1.0f && stage_blend::blendSprite (g, found->image, found->ink, topLeft, juce::Colours::black.withAlpha (opacity).getAlpha()))
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);

    // Only inside the ellipse has the image any ink: its corners need no blending.
    juce::Path ellipse;
    ellipse.addEllipse (centre.x - gw - 1.0f, centre.y - gh - 1.0f, 2.0f * gw + 2.0f, 2.0f * gh + 2.0f);
    g.reduceClipRegion (ellipse);
    blitPhysical (g, found->image, topLeft.toFloat() / scale, scale);
}

void StagePaintCache::clear()
{
    room = {};
    roomKey = {};
    glows.clear();
    glowBytes = 0;
}
