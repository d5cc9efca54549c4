#include "editor/StageGlowBlend.h"

#include "editor/StageGlowKernel.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VELTRANE_BLEND_SSE2 1
#else
 #define VELTRANE_BLEND_SSE2 0
#endif

namespace
{
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

    // The software renderer keeps its state stack protected; a derived class may name it.
    struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
    {
        static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            return *(renderer.*(&RendererState::stack));
        }
    };

    // The images windows paint into.
    enum class DestKind
    {
        rgbPadded, // RGB in four bytes a pixel, as an X11 window image without shared memory: the fourth byte stays
        rgbPacked, // RGB in three bytes a pixel, as a Win32 window image
        argb,      // premultiplied ARGB, as an X11 window image in shared memory, cleared before each repaint
        unsupported
    };

    DestKind kindOf (const juce::Image::BitmapData& data)
    {
        if (data.pixelFormat == juce::Image::RGB && data.pixelStride == 4)
            return DestKind::rgbPadded;

        if (data.pixelFormat == juce::Image::RGB && data.pixelStride == 3)
            return DestKind::rgbPacked;

        if (data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4)
            return DestKind::argb;

        return DestKind::unsupported;
    }

    // The renderer's own per-pixel blend: each row's tail, and every pixel where the wide path
    // does not apply.
    void blendScalar (DestKind kind, juce::uint8* dest, int destStride, const juce::PixelARGB* src, int n, juce::uint32 extra) noexcept
    {
        if (kind == DestKind::argb)
        {
            for (int i = 0; i < n; ++i, dest += destStride)
                reinterpret_cast<juce::PixelARGB*> (dest)->blend (src[i], extra);

            return;
        }

        for (int i = 0; i < n; ++i, dest += destStride)
            reinterpret_cast<juce::PixelRGB*> (dest)->blend (src[i], extra);
    }

#if VELTRANE_BLEND_SSE2
    // The wide path assumes the byte order of little-endian desktops: B, G, R (, A).
    constexpr bool wideArgb = juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1
                           && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexA == 3;
    constexpr bool wideRgb = wideArgb && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1
                          && juce::PixelRGB::indexR == 2;

    // Four pixels of PixelRGB::blend (src, extra): src scaled by extra / 256, then
    // dest * (256 - scaled alpha) / 256 added, each channel saturated.
    inline __m128i blendFour (__m128i dest, __m128i src, __m128i extra) noexcept
    {
        const auto zero = _mm_setzero_si128();
        const auto full = _mm_set1_epi16 (256);

        const auto half = [&] (__m128i d, __m128i s)
        {
            s = _mm_srli_epi16 (_mm_mullo_epi16 (s, extra), 8);
            const auto a = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
            d = _mm_srli_epi16 (_mm_mullo_epi16 (d, _mm_sub_epi16 (full, a)), 8);
            return _mm_add_epi16 (s, d);
        };

        return _mm_packus_epi16 (half (_mm_unpacklo_epi8 (dest, zero), _mm_unpacklo_epi8 (src, zero)),
                                 half (_mm_unpackhi_epi8 (dest, zero), _mm_unpackhi_epi8 (src, zero)));
    }

    // Four three-byte pixels spread into the four lanes of a register (the fourth byte of each
    // lane is the next pixel's, and is never stored).
    inline __m128i spreadPacked (__m128i bytes) noexcept
    {
        const auto p01 = _mm_unpacklo_epi32 (bytes, _mm_srli_si128 (bytes, 3));
        const auto p23 = _mm_unpacklo_epi32 (_mm_srli_si128 (bytes, 6), _mm_srli_si128 (bytes, 9));
        return _mm_unpacklo_epi64 (p01, p23);
    }

    // Reads sixteen bytes for twelve: only where at least four more follow in the row.
    inline __m128i loadPackedWithSlack (const juce::uint8* dest) noexcept
    {
        return spreadPacked (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest)));
    }

    inline __m128i loadPacked (const juce::uint8* dest) noexcept
    {
        juce::uint8 bytes[16] = {};
        std::memcpy (bytes, dest, 12);
        return spreadPacked (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes)));
    }

    // Writes the first three bytes of each lane back as twelve packed bytes.
    inline void storePacked (juce::uint8* dest, __m128i lanes) noexcept
    {
        const auto lane = [lanes] (int index)
        {
            alignas (16) const juce::uint32 masks[4][4] = { { 0xffffff, 0, 0, 0 }, { 0, 0xffffff, 0, 0 },
                                                            { 0, 0, 0xffffff, 0 }, { 0, 0, 0, 0xffffff } };
            return _mm_and_si128 (lanes, _mm_load_si128 (reinterpret_cast<const __m128i*> (masks[index])));
        };

        const auto packed = _mm_or_si128 (_mm_or_si128 (lane (0), _mm_srli_si128 (lane (1), 1)),
                                          _mm_or_si128 (_mm_srli_si128 (lane (2), 2), _mm_srli_si128 (lane (3), 3)));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dest), packed);
        const auto last = (juce::uint32) _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
        std::memcpy (dest + 8, &last, 4);
    }

    // Returns how many pixels it blended, a multiple of four.
    int blendWide (DestKind kind, juce::uint8* dest, const juce::PixelARGB* src, int n, juce::uint32 extra) noexcept
    {
        const auto e = _mm_set1_epi16 ((short) extra);
        const auto pad = _mm_set1_epi32 ((int) 0xff000000u);
        int i = 0;

        if (kind == DestKind::rgbPacked && wideRgb)
        {
            for (; i + 4 <= n; i += 4, dest += 12)
            {
                // While two more pixels follow, sixteen bytes may be read at once.
                const auto d = i + 6 <= n ? loadPackedWithSlack (dest) : loadPacked (dest);
                storePacked (dest, blendFour (d, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i)), e));
            }
        }
        else if ((kind == DestKind::rgbPadded || kind == DestKind::argb) && wideArgb)
        {
            // Premultiplied ARGB blends its alpha as the colours (PixelARGB::blend); padded RGB keeps its fourth byte.
            const auto keep = kind == DestKind::argb ? _mm_setzero_si128() : pad;

            for (; i + 4 <= n; i += 4, dest += 16)
            {
                const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
                const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));

                // Four opaque pixels at full strength replace what is there (the room's inside).
                const auto opaque = extra == 256u && _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (s, pad), pad)) == 0xffff;
                auto blended = opaque ? s : blendFour (d, s, e);
                blended = _mm_or_si128 (_mm_andnot_si128 (keep, blended), _mm_and_si128 (keep, d));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), blended);
            }
        }

        return i;
    }
#else
    int blendWide (DestKind, juce::uint8*, const juce::PixelARGB*, int, juce::uint32) noexcept { return 0; }
#endif

    void blendRow (DestKind kind, juce::uint8* dest, int destStride, const juce::PixelARGB* src, int n, juce::uint32 extra) noexcept
    {
        const auto done = blendWide (kind, dest, src, n, extra);
        dest += done * destStride;
        src += done;
        n -= done;

        blendScalar (kind, dest, destStride, src, n, extra);
    }
}

//==============================================================================
stage_blend::SpriteInk::SpriteInk (const juce::Image& sprite, bool keepOpaqueRuns)
{
    if (! sprite.isARGB())
        return;

    numRows = sprite.getHeight();
    width = sprite.getWidth();
    spans.resize ((size_t) (numRows * numLevels));
    const juce::Image::BitmapData data (sprite, juce::Image::BitmapData::readOnly);

    if (keepOpaqueRuns)
    {
        opaqueRuns.resize ((size_t) numRows);
        packed.resize ((size_t) (numRows * width * 3));

        for (int y = 0; y < data.height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
            auto* to = reinterpret_cast<juce::PixelRGB*> (packed.data() + (size_t) (y * width * 3));
            RowSpan widest, current;

            for (int x = 0; x <= data.width; ++x)
            {
                if (x < data.width && row[x].getAlpha() == 255)
                {
                    to[x].set (row[x]);

                    if (current.end != x)
                        current.begin = x;

                    current.end = x + 1;
                    continue;
                }

                if (current.end - current.begin > widest.end - widest.begin)
                    widest = current;
            }

            opaqueRuns[(size_t) y] = widest;
        }
    }

    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));

        // The largest channel decides: a pixel changes nothing when every channel scales to zero.
        const auto inkOf = [row] (int x)
        {
            const auto& p = row[x];
            return (int) juce::jmax (p.getAlpha(), p.getRed(), p.getGreen(), p.getBlue());
        };

        auto* levels = spans.data() + (size_t) (y * numLevels);

        for (int level = 0; level < numLevels; ++level)
            levels[level] = { data.width, data.width };

        // One pass from each side: a level's span starts where the ink first reaches it.
        for (int x = 0, level = 0; x < data.width && level < numLevels; ++x)
            for (const auto ink = inkOf (x); level < numLevels && ink >= (1 << level); ++level)
                levels[level].begin = x;

        for (int x = data.width, level = 0; --x >= 0 && level < numLevels;)
            for (const auto ink = inkOf (x); level < numLevels && ink >= (1 << level); ++level)
                levels[level].end = x + 1;
    }
}

stage_blend::RowSpan stage_blend::SpriteInk::getOpaqueRun (int row) const noexcept
{
    return (size_t) row < opaqueRuns.size() ? opaqueRuns[(size_t) row] : RowSpan();
}

const juce::uint8* stage_blend::SpriteInk::getPackedRow (int row) const noexcept
{
    return packed.empty() ? nullptr : packed.data() + (size_t) (row * width * 3);
}

stage_blend::RowSpan stage_blend::SpriteInk::getSpan (int row, juce::uint32 extra) const noexcept
{
    // A pixel whose largest channel is below 2^level scales to nothing while (2^level - 1) * extra < 256.
    int level = 0;

    while (level + 1 < numLevels && ((1u << (level + 1)) - 1u) * extra < 256u)
        ++level;

    return spans[(size_t) (row * numLevels + level)];
}

namespace
{
    // The renderer's state where the direct blend can serve it: a window's image (opaque RGB,
    // or premultiplied ARGB) reached through a transform without rotation, clipped to
    // rectangles (or to nothing at all).
    SavedState* findBlendableState (juce::Graphics& g, bool needsWholePixelTranslation)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

        if (renderer == nullptr)
            return nullptr;

        auto& state = RendererState::of (*renderer);

        if (state.image.getFormat() != juce::Image::RGB && state.image.getFormat() != juce::Image::ARGB)
            return nullptr;

        if (needsWholePixelTranslation ? ! state.transform.isOnlyTranslated : state.transform.isRotated)
            return nullptr;

        if (state.clip != nullptr && dynamic_cast<const SavedState::RectangleListRegionType*> (state.clip.get()) == nullptr)
            return nullptr;

        return &state;
    }

    bool blendSpriteInto (SavedState& state, const juce::Image& sprite, const stage_blend::SpriteInk& ink,
                          juce::Point<int> deviceTopLeft, juce::uint8 alpha)
    {
        if (! sprite.isARGB() || ink.getNumRows() != sprite.getHeight())
            return false;

        if (state.clip == nullptr || alpha == 0)
            return true; // nothing would be drawn

        const auto* clip = static_cast<const SavedState::RectangleListRegionType*> (state.clip.get());
        juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
        const auto kind = kindOf (dest);

        if (kind == DestKind::unsupported)
            return false;

        const juce::Image::BitmapData src (sprite, juce::Image::BitmapData::readOnly);
        const auto spriteArea = sprite.getBounds() + deviceTopLeft;

        // As the renderer scales a fully covered run of a clip edge table by the opacity, and
        // blends at full strength from 254 up: the picture the glows had while clipped to their ellipse.
        const auto level = (255u * ((juce::uint32) alpha + 1u)) >> 8;
        const auto extra = level < 0xfeu ? level : 256u;

        for (const auto& rect : clip->clip)
        {
            const auto area = rect.getIntersection (spriteArea).getIntersection ({ dest.width, dest.height });

            for (auto y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto span = ink.getSpan (y - spriteArea.getY(), extra);
                const auto x0 = juce::jmax (area.getX(), spriteArea.getX() + span.begin);
                const auto x1 = juce::jmin (area.getRight(), spriteArea.getX() + span.end);

                if (x1 <= x0)
                    continue;

                const auto spriteRow = y - spriteArea.getY();
                const auto* srcRow = reinterpret_cast<const juce::PixelARGB*> (src.getLinePointer (spriteRow));
                auto run = ink.getOpaqueRun (spriteRow);
                run = { juce::jlimit (x0, x1, spriteArea.getX() + run.begin), juce::jlimit (x0, x1, spriteArea.getX() + run.end) };

                // At full strength opaque pixels replace what is there: those of a window's own
                // format are copied as they stand (a padded window's fourth byte must stay).
                if (extra != 256u || run.end <= run.begin || kind == DestKind::rgbPadded)
                    run = { x1, x1 };

                blendRow (kind, dest.getPixelPointer (x0, y), dest.pixelStride, srcRow + (x0 - spriteArea.getX()), run.begin - x0, extra);

                if (run.end > run.begin)
                {
                    const auto* from = kind == DestKind::argb ? reinterpret_cast<const juce::uint8*> (srcRow + (run.begin - spriteArea.getX()))
                                                              : ink.getPackedRow (spriteRow) + 3 * (run.begin - spriteArea.getX());
                    std::memcpy (dest.getPixelPointer (run.begin, y), from, (size_t) ((run.end - run.begin) * dest.pixelStride));
                    blendRow (kind, dest.getPixelPointer (run.end, y), dest.pixelStride, srcRow + (run.end - spriteArea.getX()), x1 - run.end, extra);
                }
            }
        }

        return true;
    }

    // A pixel's table index before the clamp to the table's end, as the kernels work it out.
    // It never falls with the distance from the centre's column.
    int reachOf (int x, float cx, float k, float dy2) noexcept
    {
        const auto u = ((float) x - cx) * k;
        return juce::roundToInt (std::sqrt (u * u + dy2));
    }

    // The whole column at or below v (above it where up), kept within [lo, hi].
    int columnNear (float v, int lo, int hi, bool up) noexcept
    {
        if (! (v > (float) lo))
            return lo;

        if (! (v < (float) hi))
            return hi;

        return (int) (up ? std::ceil (v) : std::floor (v));
    }

    // The columns of [x0, x1) whose reach is at most limit: a single run, as the reach only
    // grows away from the centre. From where the circle of that radius crosses the row, a
    // step or two finds its exact ends.
    stage_blend::RowSpan columnsWithin (int x0, int x1, float cx, float k, float dy2, int limit) noexcept
    {
        auto nearest = columnNear (cx, x0, x1 - 1, false);

        if (nearest + 1 < x1 && std::abs ((float) (nearest + 1) - cx) < std::abs ((float) nearest - cx))
            ++nearest;

        if (reachOf (nearest, cx, k, dy2) > limit)
            return {};

        const auto radiusSquared = ((float) limit + 0.5f) * ((float) limit + 0.5f) - dy2;
        const auto half = radiusSquared > 0.0f ? std::sqrt (radiusSquared) / k : 0.0f;
        auto right = columnNear (cx + half, nearest, x1 - 1, false);
        auto left = columnNear (cx - half, x0, nearest, true);

        if (reachOf (right, cx, k, dy2) <= limit)
            while (right + 1 < x1 && reachOf (right + 1, cx, k, dy2) <= limit)
                ++right;
        else
            while (reachOf (--right, cx, k, dy2) > limit) {}

        if (reachOf (left, cx, k, dy2) <= limit)
            while (left > x0 && reachOf (left - 1, cx, k, dy2) <= limit)
                --left;
        else
            while (reachOf (++left, cx, k, dy2) > limit) {}

        return { left, right + 1 };
    }
}

bool stage_blend::canBlendInto (juce::Graphics& g)
{
    return findBlendableState (g, true) != nullptr;
}

std::optional<juce::AffineTransform> stage_blend::getDeviceTransform (juce::Graphics& g)
{
    if (auto* state = findBlendableState (g, false))
        return state->transform.getTransform();

    return {};
}

bool stage_blend::blendSprite (juce::Graphics& g, const juce::Image& sprite, const SpriteInk& ink,
                               juce::Point<int> topLeft, juce::uint8 alpha)
{
    auto* state = findBlendableState (g, true);
    return state != nullptr && blendSpriteInto (*state, sprite, ink, topLeft + state->transform.offset, alpha);
}

bool stage_blend::blendSpriteAt (juce::Graphics& g, const juce::Image& sprite, const SpriteInk& ink,
                                 juce::Point<int> deviceTopLeft, juce::uint8 alpha)
{
    auto* state = findBlendableState (g, false);
    return state != nullptr && blendSpriteInto (*state, sprite, ink, deviceTopLeft, alpha);
}

bool stage_blend::blendGlow (juce::Graphics& g, juce::Point<float> centre, float rx, float ry,
                             const juce::PixelARGB* table, int numEntries)
{
    auto* state = findBlendableState (g, false);

    if (state == nullptr)
        return false;

    if (state->clip == nullptr || ! (rx > 0.0f && ry > 0.0f) || numEntries < 2 || ! std::isfinite (centre.x + centre.y + rx + ry))
        return true; // nothing would be drawn

    juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    const auto kind = kindOf (dest);

    if (kind == DestKind::unsupported)
        return false;

    const auto* clip = static_cast<const SavedState::RectangleListRegionType*> (state->clip.get());
    const auto last = numEntries - 1;
    const auto k = (float) last / rx;          // table steps per pixel across
    const auto squeeze = rx / ry;
    const auto bounds = juce::Rectangle<float> (centre.x - rx, centre.y - ry, 2.0f * rx, 2.0f * ry).getSmallestIntegerContainer();

    // The rim where the entries are transparent black changes nothing: only the columns that
    // reach no further than the last visible entry are blended.
    auto visible = last;

    while (visible >= 0 && table[visible].getNativeARGB() == 0)
        --visible;

    if (visible < 0)
        return true;

    // No pixel is more than rx + 1 across from the centre, nor rx down: the indices fit in an
    // int but for a glow a tiny fraction of a pixel wide, which goes one pixel at a time.
    const auto farthest = k * (rx + 1.0f);
    const auto tiny = ! (2.0f * farthest * farthest < 1.0e18f);

    GlowRow row;
    row.pixelStride = dest.pixelStride;
    row.premultiplied = kind == DestKind::argb;
    row.lineStride = dest.lineStride;
    row.cx = centre.x;
    row.k = k;
    row.table = table;
    row.limit = tiny ? last : visible;
    row.mayPassLimit = tiny || visible == last;

    for (const auto& rect : clip->clip)
    {
        const auto area = rect.getIntersection (bounds).getIntersection ({ dest.width, dest.height });

        for (auto y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto dy = ((float) y - centre.y) * squeeze; // in pixels across
            const auto halfSquared = rx * rx - dy * dy;

            if (halfSquared <= 0.0f)
                continue;

            const auto half = std::sqrt (halfSquared);
            row.x0 = juce::jmax (area.getX(), (int) std::ceil (centre.x - half));
            row.x1 = juce::jmin (area.getRight(), (int) std::floor (centre.x + half) + 1);
            row.dy2 = dy * dy * k * k;

            if (row.x1 <= row.x0)
                continue;

            if (! row.mayPassLimit)
            {
                const auto span = columnsWithin (row.x0, row.x1, centre.x, k, row.dy2, visible);
                row.x0 = span.begin;
                row.x1 = span.end;

                if (row.x1 <= row.x0)
                    continue;
            }

            row.dest = dest.getPixelPointer (row.x0, y);

            if (tiny)
                glowKernel::blendRowScalar (row);
            else
                glowKernel::blendRow (row);
        }
    }

    return true;
}
