#pragma once

/** Two doubles or four floats side by side, for the engine's per-sample loops: SSE2 on
    x86-64 (every 64-bit Windows machine has it, so no dispatch is needed), plain arrays
    elsewhere. Each lane is rounded exactly as the same scalar operation would round it,
    so code written on lanes gives the scalar code's results bit for bit. */

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #define VELTRANE_SIMD_SSE2 1
 #include <emmintrin.h>
#else
 #define VELTRANE_SIMD_SSE2 0
 #include <cmath>
 #include <cstdint>
 #include <cstring>
 #include <utility>
#endif

//==============================================================================
struct Double2
{
#if VELTRANE_SIMD_SSE2
    __m128d v;

    static Double2 broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    static Double2 of (double lane0, double lane1) noexcept { return { _mm_set_pd (lane1, lane0) }; }

    /** Lane 0 from *a, lane 1 from *b, each widened from float. */
    static Double2 fromFloats (const float* a, const float* b) noexcept
    {
        return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b))) };
    }

    /** Lane 0 to *a, lane 1 to *b, each rounded to float. */
    void toFloats (float* a, float* b) const noexcept
    {
        const auto f = _mm_cvtpd_ps (v);
        _mm_store_ss (a, f);
        _mm_store_ss (b, _mm_shuffle_ps (f, f, 1));
    }

    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    friend Double2 sqrt (Double2 a) noexcept { return { _mm_sqrt_pd (a.v) }; }

    /** a < b ? a : b and a > b ? a : b per lane, so a NaN in b comes through. */
    friend Double2 min (Double2 a, Double2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    friend Double2 max (Double2 a, Double2 b) noexcept { return { _mm_max_pd (a.v, b.v) }; }

    friend Double2 abs (Double2 a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }

    /** All bits set in the lanes where a > b (or a < b); clear where either is NaN. */
    friend Double2 greaterThan (Double2 a, Double2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend Double2 lessThan (Double2 a, Double2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend Double2 notLessThan (Double2 a, Double2 b) noexcept { return { _mm_cmpnlt_pd (a.v, b.v) }; }

    /** True when any lane of a mask is set. */
    bool anySet() const noexcept { return _mm_movemask_pd (v) != 0; }

    /** Where the mask is set, a; elsewhere b. */
    friend Double2 select (Double2 mask, Double2 a, Double2 b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)) };
    }

    /** Lane 0 of a, then lane 0 of b. */
    friend Double2 lowLanes (Double2 a, Double2 b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
    friend Double2 swapLanes (Double2 a) noexcept { return { _mm_shuffle_pd (a.v, a.v, 1) }; }

    /** Lane 1 of a, then lane 1 of b. */
    friend Double2 highLanes (Double2 a, Double2 b) noexcept { return { _mm_unpackhi_pd (a.v, b.v) }; }

    /** Lane 0 of a with lane 1 of b. */
    friend Double2 lane0Of (Double2 a, Double2 b) noexcept { return { _mm_move_sd (b.v, a.v) }; }
#else
    double v[2];

    static Double2 broadcast (double x) noexcept { return { { x, x } }; }
    static Double2 of (double lane0, double lane1) noexcept { return { { lane0, lane1 } }; }
    static Double2 fromFloats (const float* a, const float* b) noexcept { return { { *a, *b } }; }

    void toFloats (float* a, float* b) const noexcept
    {
        *a = (float) v[0];
        *b = (float) v[1];
    }

    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }

    template <typename Op>
    static Double2 map (Double2 a, Double2 b, Op op) noexcept { return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]) } }; }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x + y; }); }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x - y; }); }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x * y; }); }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x / y; }); }
    friend Double2 sqrt (Double2 a) noexcept { return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]) } }; }
    friend Double2 min (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x < y ? x : y; }); }
    friend Double2 max (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x > y ? x : y; }); }

    static double bits (bool set) noexcept
    {
        const std::uint64_t pattern = set ? ~std::uint64_t() : 0;
        double d;
        std::memcpy (&d, &pattern, sizeof (d));
        return d;
    }

    static bool isSet (double mask) noexcept
    {
        std::uint64_t pattern;
        std::memcpy (&pattern, &mask, sizeof (mask));
        return pattern != 0;
    }

    friend Double2 abs (Double2 a) noexcept { return { { std::abs (a.v[0]), std::abs (a.v[1]) } }; }
    friend Double2 greaterThan (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return bits (x > y); }); }
    friend Double2 lessThan (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return bits (x < y); }); }
    friend Double2 notLessThan (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return bits (! (x < y)); }); }
    bool anySet() const noexcept { return isSet (v[0]) || isSet (v[1]); }

    friend Double2 select (Double2 mask, Double2 a, Double2 b) noexcept
    {
        return { { isSet (mask.v[0]) ? a.v[0] : b.v[0], isSet (mask.v[1]) ? a.v[1] : b.v[1] } };
    }

    friend Double2 lowLanes (Double2 a, Double2 b) noexcept { return { { a.v[0], b.v[0] } }; }
    friend Double2 swapLanes (Double2 a) noexcept { return { { a.v[1], a.v[0] } }; }
    friend Double2 highLanes (Double2 a, Double2 b) noexcept { return { { a.v[1], b.v[1] } }; }
    friend Double2 lane0Of (Double2 a, Double2 b) noexcept { return { { a.v[0], b.v[1] } }; }
#endif
};

//==============================================================================
struct Float4
{
#if VELTRANE_SIMD_SSE2
    __m128 v;

    static Float4 of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    /** Lanes 0 and 1 rounded from the doubles, lanes 2 and 3 zero. */
    static Float4 fromDoubles (Double2 x) noexcept { return { _mm_cvtpd_ps (x.v) }; }

    /** Four floats from memory, aligned or not. */
    static Float4 load (const float* source) noexcept { return { _mm_loadu_ps (source) }; }

    /** Rows to columns: lane j of a becomes lane 0 of the j-th value, and so on. */
    friend void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }

    /** Lanes 0 and 1, widened. */
    Double2 lowToDoubles() const noexcept { return { _mm_cvtps_pd (v) }; }

    /** Lanes 2 and 3, widened. */
    Double2 highToDoubles() const noexcept { return { _mm_cvtps_pd (_mm_movehl_ps (v, v)) }; }

    void store (float* dest) const noexcept { _mm_storeu_ps (dest, v); }
    float lane0() const noexcept { return _mm_cvtss_f32 (v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    /** Where lane 0 or 1 of the double mask is set, the same lane of a; elsewhere b. */
    friend Float4 selectLow (Double2 mask, Float4 a, Float4 b) noexcept
    {
        const auto m = _mm_castsi128_ps (_mm_shuffle_epi32 (_mm_castpd_si128 (mask.v), _MM_SHUFFLE (3, 3, 2, 0)));
        const auto low = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
        const auto both = _mm_and_ps (m, low);
        return { _mm_or_ps (_mm_and_ps (both, a.v), _mm_andnot_ps (both, b.v)) };
    }
#else
    float v[4];

    static Float4 of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 fromDoubles (Double2 x) noexcept { return { { (float) x.v[0], (float) x.v[1], 0.0f, 0.0f } }; }
    static Float4 load (const float* source) noexcept { return { { source[0], source[1], source[2], source[3] } }; }

    friend void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        Float4* rows[] = { &a, &b, &c, &d };
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                std::swap (rows[i]->v[j], rows[j]->v[i]);
    }
    Double2 lowToDoubles() const noexcept { return { { v[0], v[1] } }; }
    Double2 highToDoubles() const noexcept { return { { v[2], v[3] } }; }

    void store (float* dest) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            dest[k] = v[k];
    }

    float lane0() const noexcept { return v[0]; }

    template <typename Op>
    static Float4 map (Float4 a, Float4 b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x + y; }); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x - y; }); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x * y; }); }

    friend Float4 selectLow (Double2 mask, Float4 a, Float4 b) noexcept
    {
        return { { Double2::isSet (mask.v[0]) ? a.v[0] : b.v[0], Double2::isSet (mask.v[1]) ? a.v[1] : b.v[1], b.v[2], b.v[3] } };
    }
#endif
};
