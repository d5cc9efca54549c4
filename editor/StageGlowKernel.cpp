#include "editor/StageGlowKernel.h"

#include "engine/SinglePairKernel.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VELTRANE_GLOW_SSE2 1
#else
 #define VELTRANE_GLOW_SSE2 0
#endif

namespace
{
    std::atomic<bool> wideLanesAllowed { true };

#if VELTRANE_GLOW_SSE2
    // Four pixels of PixelRGB::blend (src) at full strength: each channel src + dest (256 - src
    // alpha) / 256, saturated; the fourth byte of each dest pixel comes back unchanged, or, for
    // premultiplied ARGB, is blended the same way (PixelARGB::blend).
    template <bool alpha = false>
    inline __m128i blendFour (__m128i dest, __m128i src) noexcept
    {
        const auto zero = _mm_setzero_si128();
        const auto inverse = _mm_sub_epi32 (_mm_set1_epi32 (256), _mm_srli_epi32 (src, 24));

        // Per pixel the 16-bit weights 256 - alpha for the colours and 256 (or 256 - alpha) for the fourth byte.
        const auto pairs = _mm_or_si128 (inverse, _mm_slli_epi32 (inverse, 16));
        const auto keep = alpha ? pairs : _mm_or_si128 (inverse, _mm_set1_epi32 (256 << 16));

        // dest * 256 in each 16-bit lane: the high half of its product is dest * weight / 256.
        const auto lo = _mm_mulhi_epu16 (_mm_unpacklo_epi8 (zero, dest), _mm_unpacklo_epi32 (pairs, keep));
        const auto hi = _mm_mulhi_epu16 (_mm_unpackhi_epi8 (zero, dest), _mm_unpackhi_epi32 (pairs, keep));
        const auto colour = alpha ? src : _mm_and_si128 (src, _mm_set1_epi32 (0x00ffffff));
        return _mm_adds_epu8 (colour, _mm_packus_epi16 (lo, hi));
    }

    // Four three-byte pixels spread into the four lanes of a register (the fourth byte of each
    // lane is the next pixel's, and is never stored).
    inline __m128i spreadPacked (__m128i bytes) noexcept
    {
        const auto p01 = _mm_unpacklo_epi32 (bytes, _mm_srli_si128 (bytes, 3));
        const auto p23 = _mm_unpacklo_epi32 (_mm_srli_si128 (bytes, 6), _mm_srli_si128 (bytes, 9));
        return _mm_unpacklo_epi64 (p01, p23);
    }

    // Writes the first three bytes of each lane back as twelve packed bytes.
    inline void storePacked (std::uint8_t* dest, __m128i lanes) noexcept
    {
        const auto mask = _mm_set_epi32 (0, 0, 0, 0xffffff);
        const auto lane = [lanes, mask] (int index)
        {
            return _mm_and_si128 (index == 0 ? lanes : index == 1 ? _mm_srli_si128 (lanes, 4)
                                                       : index == 2 ? _mm_srli_si128 (lanes, 8) : _mm_srli_si128 (lanes, 12), mask);
        };

        const auto packed = _mm_or_si128 (_mm_or_si128 (lane (0), _mm_slli_si128 (lane (1), 3)),
                                          _mm_or_si128 (_mm_slli_si128 (lane (2), 6), _mm_slli_si128 (lane (3), 9)));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dest), packed);
        const auto last = (std::uint32_t) _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
        std::memcpy (dest + 8, &last, 4);
    }

    // The four table entries, read without a trip of the indices through memory.
    inline __m128i gather (const std::uint32_t* table, __m128i index) noexcept
    {
       #if defined(__x86_64__) || defined(_M_X64)
        const auto i01 = (std::uint64_t) _mm_cvtsi128_si64 (index);
        const auto i23 = (std::uint64_t) _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (index, index));
        const auto e0 = _mm_cvtsi32_si128 ((int) table[(std::uint32_t) i01]);
        const auto e1 = _mm_cvtsi32_si128 ((int) table[i01 >> 32]);
        const auto e2 = _mm_cvtsi32_si128 ((int) table[(std::uint32_t) i23]);
        const auto e3 = _mm_cvtsi32_si128 ((int) table[i23 >> 32]);
       #else
        alignas (16) std::uint32_t i[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i), index);
        const auto e0 = _mm_cvtsi32_si128 ((int) table[i[0]]);
        const auto e1 = _mm_cvtsi32_si128 ((int) table[i[1]]);
        const auto e2 = _mm_cvtsi32_si128 ((int) table[i[2]]);
        const auto e3 = _mm_cvtsi32_si128 ((int) table[i[3]]);
       #endif
        return _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (e0, e1), _mm_unpacklo_epi32 (e2, e3));
    }

    struct Sse2Row
    {
        explicit Sse2Row (const GlowRow& row) noexcept
            : cx (_mm_set1_ps (row.cx)), k (_mm_set1_ps (row.k)), dy2 (_mm_set1_ps (row.dy2)),
              limit (_mm_set1_epi32 (row.limit)), table (static_cast<const std::uint32_t*> (row.table))
        {
        }

        // Columns as floats (exact), less the centre, in table steps: the kernels' common order.
        template <bool clamp>
        __m128i entriesAt (__m128 columns) const noexcept
        {
            const auto u = _mm_mul_ps (_mm_sub_ps (columns, cx), k);
            auto index = _mm_cvtps_epi32 (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (u, u), dy2)));

            if constexpr (clamp)
            {
                // min (index, limit) without SSE4
                const auto over = _mm_cmpgt_epi32 (index, limit);
                index = _mm_or_si128 (_mm_and_si128 (over, limit), _mm_andnot_si128 (over, index));
            }

            return gather (table, index);
        }

        __m128 cx, k, dy2;
        __m128i limit;
        const std::uint32_t* table;
    };

    template <bool packed, bool clamp, bool alpha = false>
    void blendRowSse2 (const GlowRow& row) noexcept
    {
        constexpr int stride = packed ? 3 : 4;
        constexpr int slack = packed ? 2 : 0; // a packed load reads sixteen bytes for twelve

        const Sse2Row lanes (row);
        const auto n = row.x1 - row.x0;
        const auto below = row.lineStride;
        const auto four = _mm_set1_ps (4.0f);
        auto columns = _mm_add_ps (_mm_set1_ps ((float) row.x0), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        auto* dest = row.dest;
        int i = 0;

        const auto blendGroup = [&]
        {
            const auto src = lanes.entriesAt<clamp> (columns);

            if constexpr (packed)
            {
                storePacked (dest, blendFour (spreadPacked (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest))), src));
            }
            else
            {
                const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), blendFour<alpha> (d, src));
            }

            i += 4;
            dest += 4 * stride;
            columns = _mm_add_ps (columns, four);
        };

        // Eight at a time, reading ahead the next row's pixels below these.
        while (i + 8 + slack <= n)
        {
            _mm_prefetch (reinterpret_cast<const char*> (dest + below), _MM_HINT_T0);
            blendGroup();
            blendGroup();
        }

        if (i + 4 + slack <= n)
            blendGroup();

        // The last pixels through a buffer, so nothing past the row's end is touched; the
        // columns past it are clamped to stay inside the table.
        for (; i < n; i += 4, dest += 4 * stride, columns = _mm_add_ps (columns, four))
        {
            const auto count = (size_t) juce::jmin (4, n - i);
            alignas (16) std::uint8_t bytes[16] = {};
            std::memcpy (bytes, dest, count * stride);
            const auto d = _mm_load_si128 (reinterpret_cast<const __m128i*> (bytes));
            const auto blended = blendFour<alpha> (packed ? spreadPacked (d) : d, lanes.entriesAt<true> (columns));

            if constexpr (packed)
                storePacked (bytes, blended);
            else
                _mm_store_si128 (reinterpret_cast<__m128i*> (bytes), blended);

            std::memcpy (dest, bytes, count * stride);
        }
    }
#endif
} // namespace

void glowKernel::blendRowScalar (const GlowRow& row) noexcept
{
    const auto* table = static_cast<const juce::PixelARGB*> (row.table);
    auto* dest = row.dest;

    for (int x = row.x0; x < row.x1; ++x, dest += row.pixelStride)
    {
        const auto u = ((float) x - row.cx) * row.k;
        // Unsigned, so that not even an index past an int's range can leave the table.
        const auto index = (int) juce::jmin ((juce::uint32) row.limit, (juce::uint32) juce::roundToInt (std::sqrt (u * u + row.dy2)));

        if (row.premultiplied)
            reinterpret_cast<juce::PixelARGB*> (dest)->blend (table[index]);
        else
            reinterpret_cast<juce::PixelRGB*> (dest)->blend (table[index]);
    }
}

void glowKernel::blendRow (const GlowRow& row) noexcept
{
    static_assert (sizeof (juce::PixelARGB) == 4 && sizeof (juce::PixelRGB) == 3);

#if VELTRANE_GLOW_SSE2
    // The wide kernels assume the byte order of little-endian desktops: B, G, R (, A).
    constexpr bool wideOrder = juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1
                            && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexA == 3
                            && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2;

    if constexpr (wideOrder)
    {
        if (available())
            return blendRowWide (row);

        const auto packed = row.pixelStride == 3;

        if (row.premultiplied)
            return row.mayPassLimit ? blendRowSse2<false, true, true> (row) : blendRowSse2<false, false, true> (row);

        if (row.mayPassLimit)
            return packed ? blendRowSse2<true, true> (row) : blendRowSse2<false, true> (row);

        return packed ? blendRowSse2<true, false> (row) : blendRowSse2<false, false> (row);
    }
#endif

    blendRowScalar (row);
}

bool glowKernel::available() noexcept
{
    // The engine's wide kernel is built with the same instructions, and asks the processor once.
    return singlePairKernel::processorHasIt() && wideLanesAllowed.load (std::memory_order_relaxed);
}

void glowKernel::allow (bool allowed) noexcept
{
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
}
