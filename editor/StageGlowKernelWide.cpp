// The glow row on AVX2 registers, eight pixels a step. This file alone is built with those
// instructions enabled (and only where the compiler can), and it shares no inline code with
// the rest of the plug-in: only the processors that have them ever run it. It restates the
// SSE2 row of StageGlowKernel.cpp, with the same float operations in the same order, so both
// give the same bytes; StageGlowBlend's tests hold each of them to the blend as first built.

#include "editor/StageGlowKernel.h"

#if VELTRANE_WIDE_LANES

#include <immintrin.h>

#include <cstring>

namespace
{
    // Eight pixels of the renderer's blend at full strength: each channel src + dest (256 -
    // src alpha) / 256, saturated; the fourth byte of each dest pixel comes back unchanged, or,
    // for premultiplied ARGB, is blended the same way.
    template <bool alpha>
    inline __m256i blendEight (__m256i dest, __m256i src) noexcept
    {
        // Each pixel's alpha into the 16-bit lanes of its three colours (and of its alpha),
        // nothing into the fourth.
        constexpr char a0 = alpha ? 3 : -1, a1 = alpha ? 7 : -1, a2 = alpha ? 11 : -1, a3 = alpha ? 15 : -1;
        const auto alpha01 = _mm256_setr_epi8 (3, -1, 3, -1, 3, -1, a0, -1, 7, -1, 7, -1, 7, -1, a1, -1,
                                               3, -1, 3, -1, 3, -1, a0, -1, 7, -1, 7, -1, 7, -1, a1, -1);
        const auto alpha23 = _mm256_setr_epi8 (11, -1, 11, -1, 11, -1, a2, -1, 15, -1, 15, -1, 15, -1, a3, -1,
                                               11, -1, 11, -1, 11, -1, a2, -1, 15, -1, 15, -1, 15, -1, a3, -1);
        const auto full = _mm256_set1_epi16 (256);
        const auto zero = _mm256_setzero_si256();

        // dest * 256 in each 16-bit lane: the high half of its product is dest * weight / 256.
        const auto lo = _mm256_mulhi_epu16 (_mm256_unpacklo_epi8 (zero, dest), _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (src, alpha01)));
        const auto hi = _mm256_mulhi_epu16 (_mm256_unpackhi_epi8 (zero, dest), _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (src, alpha23)));
        const auto colour = alpha ? src : _mm256_and_si256 (src, _mm256_set1_epi32 (0x00ffffff));
        return _mm256_adds_epu8 (colour, _mm256_packus_epi16 (lo, hi));
    }

    // Eight three-byte pixels from 28 readable bytes, one to a 32-bit lane (the fourth byte zero).
    inline __m256i loadPacked (const std::uint8_t* dest) noexcept
    {
        const auto spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                              0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const auto low = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
        const auto high = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + 12));
        return _mm256_shuffle_epi8 (_mm256_inserti128_si256 (_mm256_castsi128_si256 (low), high, 1), spread);
    }

    // The first three bytes of each lane back as exactly 24 packed bytes.
    inline void storePacked (std::uint8_t* dest, __m256i pixels) noexcept
    {
        const auto pack = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const auto bytes = _mm256_permutevar8x32_epi32 (_mm256_shuffle_epi8 (pixels, pack), _mm256_setr_epi32 (0, 1, 2, 4, 5, 6, 7, 7));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), _mm256_castsi256_si128 (bytes));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dest + 16), _mm256_extracti128_si256 (bytes, 1));
    }

    template <bool packed>
    inline __m256i load (const std::uint8_t* dest) noexcept
    {
        if constexpr (packed)
            return loadPacked (dest);
        else
            return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (dest));
    }

    template <bool packed>
    inline void store (std::uint8_t* dest, __m256i pixels) noexcept
    {
        if constexpr (packed)
            storePacked (dest, pixels);
        else
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest), pixels);
    }

    template <bool packed, bool alpha = false>
    void blendEightAtATime (const GlowRow& row) noexcept
    {
        constexpr int stride = packed ? 3 : 4;
        constexpr int slack = packed ? 2 : 0; // a packed load reads 28 bytes for 24

        const auto cx = _mm256_set1_ps (row.cx);
        const auto k = _mm256_set1_ps (row.k);
        const auto dy2 = _mm256_set1_ps (row.dy2);
        // Unsigned, so that no index can leave the table.
        const auto limit = _mm256_set1_epi32 (row.limit);
        const auto* table = static_cast<const int*> (row.table);

        // Columns as floats (exact), less the centre, in table steps: the SSE2 row's order.
        const auto entriesAt = [&] (__m256 columns)
        {
            const auto u = _mm256_mul_ps (_mm256_sub_ps (columns, cx), k);
            const auto index = _mm256_cvtps_epi32 (_mm256_sqrt_ps (_mm256_add_ps (_mm256_mul_ps (u, u), dy2)));
            const auto i = _mm256_min_epu32 (index, limit);
            const auto lo = _mm256_castsi256_si128 (i);
            const auto hi = _mm256_extracti128_si256 (i, 1);
            const auto q0 = (unsigned long long) _mm_cvtsi128_si64 (lo);
            const auto q1 = (unsigned long long) _mm_extract_epi64 (lo, 1);
            const auto q2 = (unsigned long long) _mm_cvtsi128_si64 (hi);
            const auto q3 = (unsigned long long) _mm_extract_epi64 (hi, 1);
            const auto e = [table] (unsigned long long q) { return _mm_cvtsi32_si128 (table[q]); };
            const auto a = _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (e ((unsigned) q0), e (q0 >> 32)), _mm_unpacklo_epi32 (e ((unsigned) q1), e (q1 >> 32)));
            const auto b = _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (e ((unsigned) q2), e (q2 >> 32)), _mm_unpacklo_epi32 (e ((unsigned) q3), e (q3 >> 32)));
            return _mm256_inserti128_si256 (_mm256_castsi128_si256 (a), b, 1);
        };

        const auto n = row.x1 - row.x0;
        const auto below = row.lineStride;
        const auto eight = _mm256_set1_ps (8.0f);
        auto columns = _mm256_add_ps (_mm256_set1_ps ((float) row.x0), _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
        auto* dest = row.dest;
        int i = 0;

        for (; i + 8 + slack <= n; i += 8, dest += 8 * stride, columns = _mm256_add_ps (columns, eight))
        {
            _mm_prefetch (reinterpret_cast<const char*> (dest + below), _MM_HINT_T0);
            store<packed> (dest, blendEight<alpha> (load<packed> (dest), entriesAt (columns)));
        }

        // The last pixels through a buffer, so nothing past the row's end is touched.
        for (; i < n; i += 8, dest += 8 * stride, columns = _mm256_add_ps (columns, eight))
        {
            const auto count = (size_t) (n - i < 8 ? n - i : 8);
            alignas (32) std::uint8_t bytes[32] = {};
            std::memcpy (bytes, dest, count * stride);
            store<packed> (bytes, blendEight<alpha> (load<packed> (bytes), entriesAt (columns)));
            std::memcpy (dest, bytes, count * stride);
        }
    }
} // namespace

void glowKernel::blendRowWide (const GlowRow& row) noexcept
{
    if (row.premultiplied)
        blendEightAtATime<false, true> (row);
    else if (row.pixelStride == 3)
        blendEightAtATime<true> (row);
    else
        blendEightAtATime<false> (row);
}

#else

void glowKernel::blendRowWide (const GlowRow&) noexcept
{
    // Never called: available() is false where the kernel is not built.
}

#endif
