/*
 * Blends a radial glow, looked up in a colour table by distance from the centre, into an RGB
 * image. blendGlow() turns the ellipse into a span of pixels per row and scales distances to table
 * indexes; blendGlowRow() then colours the span, four pixels at a time with SSE2 and one at a time
 * for the rest. The load and store helpers let three-byte pixels go through the same four-lane
 * blend as four-byte ones.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VELTRANE_REFERENCE_GLOW_SSE2 1
#else
 #define VELTRANE_REFERENCE_GLOW_SSE2 0
#endif

// The glow blend as it first shipped: per pixel a squared distance, a sqrt, a gather of four
// table entries through memory and the renderer's blend, four pixels at a time. It is the
// picture the faster kernel must give byte for byte, and the bench's baseline.
namespace veltrane::test::glowReference
{
inline bool isPadded (const juce::Image::BitmapData& data)
{
    return data.pixelFormat == juce::Image::RGB && data.pixelStride == 4;
}

inline bool isPacked (const juce::Image::BitmapData& data)
{
    return data.pixelFormat == juce::Image::RGB && data.pixelStride == 3;
}

#if VELTRANE_REFERENCE_GLOW_SSE2
// Widens the bytes to 16 bits and gives src * extra / 256 + dest * (256 - alpha) / 256 per
// channel, with src already multiplied by its alpha. With extra 256, a source value of 100 at
// alpha 128 over 200 gives 100 + (200 * 128 >> 8) = 200. The final pack clamps sums above 255.
inline __m128i blendFour (__m128i dest, __m128i src, __m128i extra) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);

    const auto half = [&] (__m128i d, __m128i s)
    {
        s = _mm_srli_epi16 (_mm_mullo_epi16 (s, extra), 8);
        // Copies each pixel's alpha, the highest of its four words, over all four channels.
        const auto a = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
        d = _mm_srli_epi16 (_mm_mullo_epi16 (d, _mm_sub_epi16 (full, a)), 8);
        return _mm_add_epi16 (s, d);
    };

    return _mm_packus_epi16 (half (_mm_unpacklo_epi8 (dest, zero), _mm_unpacklo_epi8 (src, zero)),
                             half (_mm_unpackhi_epi8 (dest, zero), _mm_unpackhi_epi8 (src, zero)));
}

// Each lane gets its three bytes plus the first byte of the next pixel on top; storePacked() masks
// that extra byte off again.
inline __m128i spreadPacked (__m128i bytes) noexcept
{
    const auto p01 = _mm_unpacklo_epi32 (bytes, _mm_srli_si128 (bytes, 3));
    const auto p23 = _mm_unpacklo_epi32 (_mm_srli_si128 (bytes, 6), _mm_srli_si128 (bytes, 9));
    return _mm_unpacklo_epi64 (p01, p23);
}

// Reads 16 bytes for 12 bytes of pixels, so the caller must make sure that four more are readable.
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

// Lane n moves down by n bytes to close the gaps: lane 3 goes from bytes 12-14 to 9-11. The two
// stores write 8 + 4 bytes, so the pixel after the fourth is not touched.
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
#endif

// Covers x0 up to but not including x1, with dest already at x0. The row's dy2 is squared and in
// table index units, so the square root yields an index directly.
inline void blendGlowRow (bool packed, juce::uint8* dest, int destStride, int x0, int x1, float cx, float k, float dy2,
                          const juce::PixelARGB* table, int last) noexcept
{
    int x = x0;

#if VELTRANE_REFERENCE_GLOW_SSE2
    {
        const auto k4 = _mm_set1_ps (k);
        const auto dy4 = _mm_set1_ps (dy2);
        const auto step = _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f);
        const auto lastIndex = _mm_set1_epi32 (last);
        const auto full = _mm_set1_epi16 (256);

        for (; x + 4 <= x1; x += 4, dest += 4 * destStride)
        {
            const auto u = _mm_mul_ps (_mm_sub_ps (_mm_add_ps (_mm_set1_ps ((float) x), step), _mm_set1_ps (cx)), k4);
            const auto distance = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (u, u), dy4));
            auto index = _mm_cvtps_epi32 (distance);
            // SSE2 has no minimum for 32-bit integers, so a compare mask picks lastIndex where the
            // index runs past the table.
            const auto over = _mm_cmpgt_epi32 (index, lastIndex);
            index = _mm_or_si128 (_mm_and_si128 (over, lastIndex), _mm_andnot_si128 (over, index));

            alignas (16) juce::int32 i[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (i), index);
            const auto src = _mm_set_epi32 ((int) table[i[3]].getNativeARGB(), (int) table[i[2]].getNativeARGB(),
                                            (int) table[i[1]].getNativeARGB(), (int) table[i[0]].getNativeARGB());

            // A fully transparent source leaves the destination as it is, so skipping the four
            // pixels changes nothing.
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (src, _mm_setzero_si128())) == 0xffff)
                continue;

            if (packed)
            {
                // The 16-byte read needs six packed pixels left in the span, 18 bytes; five would
                // give 15, one too few.
                const auto d = x + 6 <= x1 ? loadPackedWithSlack (dest) : loadPacked (dest);
                storePacked (dest, blendFour (d, src, full));
            }
            else
            {
                // The fourth byte of a padded pixel is no colour and keeps the value it had.
                const auto pad = _mm_set1_epi32 ((int) 0xff000000u);
                const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
                auto blended = blendFour (d, src, full);
                blended = _mm_or_si128 (_mm_andnot_si128 (pad, blended), _mm_and_si128 (pad, d));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), blended);
            }
        }
    }
#else
    juce::ignoreUnused (packed);
#endif

    // Finishes the last pixels of the span, up to three after the SSE2 loop or the whole row
    // without it.
    for (; x < x1; ++x, dest += destStride)
    {
        const auto u = ((float) x - cx) * k;
        const auto index = juce::jmin (last, juce::roundToInt (std::sqrt (u * u + dy2)));
        reinterpret_cast<juce::PixelRGB*> (dest)->blend (table[index]);
    }
}

/** The glow into an opaque RGB image (three or four bytes a pixel) inside the clip's
    rectangles, all in the image's own pixels. */
inline void blendGlow (juce::Image& image, const juce::RectangleList<int>& clipRects, juce::Point<float> centre, float rx, float ry,
                       const juce::PixelARGB* table, int numEntries)
{
    // Written as a negated test so that a NaN radius is turned away as well.
    if (! (rx > 0.0f && ry > 0.0f) || numEntries < 2 || ! std::isfinite (centre.x + centre.y + rx + ry))
        return;

    juce::Image::BitmapData dest (image, juce::Image::BitmapData::readWrite);

    if (! isPadded (dest) && ! isPacked (dest))
        return;

    const auto last = numEntries - 1;
    // A distance of rx lands on the last entry: with rx 50 and 101 entries k is 2, so a pixel 25
    // away reads entry 50. Squeeze stretches vertical distances until the ellipse is a circle of
    // radius rx.
    const auto k = (float) last / rx;
    const auto squeeze = rx / ry;
    const auto bounds = juce::Rectangle<float> (centre.x - rx, centre.y - ry, 2.0f * rx, 2.0f * ry).getSmallestIntegerContainer();

    for (const auto& rect : clipRects)
    {
        const auto area = rect.getIntersection (bounds).getIntersection ({ dest.width, dest.height });

        for (auto y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto dy = ((float) y - centre.y) * squeeze;
            // Half the chord of that circle at this row, squared; zero or less means that the row
            // misses the glow.
            const auto halfSquared = rx * rx - dy * dy;

            if (halfSquared <= 0.0f)
                continue;

            const auto half = std::sqrt (halfSquared);
            const auto x0 = juce::jmax (area.getX(), (int) std::ceil (centre.x - half));
            // The end is exclusive, hence the + 1: centre 10 and half 3 give x0 7 and x1 14,
            // pixels 7 to 13.
            const auto x1 = juce::jmin (area.getRight(), (int) std::floor (centre.x + half) + 1);

            if (x1 > x0)
                blendGlowRow (isPacked (dest), dest.getPixelPointer (x0, y), dest.pixelStride, x0, x1, centre.x, k, dy * dy * k * k, table, last);
        }
    }
}
} // namespace veltrane::test::glowReference
