// The single-pair step on AVX2 and FMA registers. This file alone is built with those
// instructions enabled (and only where the compiler can), and it shares no inline code
// with the rest of the plug-in: only the processors that have them ever run it.

#include "engine/SinglePairKernel.h"

#if VELTRANE_WIDE_LANES

#include <immintrin.h>

namespace
{
    struct Lanes4
    {
        __m256d v;

        static Lanes4 broadcast (double x) noexcept { return { _mm256_set1_pd (x) }; }
        static Lanes4 of (double a, double b, double c, double d) noexcept { return { _mm256_setr_pd (a, b, c, d) }; }
        static Lanes4 load (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }

        void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }
        void toFloats (float* p) const noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }

        friend Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
        friend Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
        friend Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
        friend Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
        friend Lanes4 operator& (Lanes4 a, Lanes4 b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
        friend Lanes4 sqrt (Lanes4 a) noexcept { return { _mm256_sqrt_pd (a.v) }; }

        /** a < b ? a : b and a > b ? a : b per lane, so a NaN in b comes through. */
        friend Lanes4 min (Lanes4 a, Lanes4 b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }
        friend Lanes4 max (Lanes4 a, Lanes4 b) noexcept { return { _mm256_max_pd (a.v, b.v) }; }

        /** a b + c and c - a b, each rounded once. */
        friend Lanes4 mulAdd (Lanes4 a, Lanes4 b, Lanes4 c) noexcept { return { _mm256_fmadd_pd (a.v, b.v, c.v) }; }
        friend Lanes4 negMulAdd (Lanes4 a, Lanes4 b, Lanes4 c) noexcept { return { _mm256_fnmadd_pd (a.v, b.v, c.v) }; }

        friend Lanes4 notLessThan (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_NLT_UQ) }; }
        friend Lanes4 lessThan (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
        friend Lanes4 greaterThan (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
        friend Lanes4 select (Lanes4 mask, Lanes4 a, Lanes4 b) noexcept { return { _mm256_blendv_pd (b.v, a.v, mask.v) }; }

        /** first, then lanes 0 to 2 of y. */
        friend Lanes4 shiftIn (Lanes4 y, double first) noexcept
        {
            return { _mm256_blend_pd (_mm256_permute4x64_pd (y.v, _MM_SHUFFLE (2, 1, 0, 0)), _mm256_set1_pd (first), 1) };
        }

        /** a, lane 3 of b, then lanes 0 and 1 of y. */
        friend Lanes4 joinUnder (double a, Lanes4 b, Lanes4 y) noexcept
        {
            const auto low = _mm_move_sd (_mm256_extractf128_pd (b.v, 1), _mm_set_sd (a));
            return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), _mm256_castpd256_pd128 (y.v), 1) };
        }

        friend double lane2 (Lanes4 y) noexcept { return _mm_cvtsd_f64 (_mm256_extractf128_pd (y.v, 1)); }

        friend double lane3 (Lanes4 y) noexcept
        {
            const auto high = _mm256_extractf128_pd (y.v, 1);
            return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
        }
    };
} // namespace

#include "engine/SinglePairKernelBody.h"

void singlePairKernel::runWide (SinglePairStep& s) noexcept
{
    renderStep (s);
}

#else

void singlePairKernel::runWide (SinglePairStep& s) noexcept
{
    runSse2 (s);
}

#endif
