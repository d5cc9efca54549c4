// The single-pair step on AVX2 and FMA registers. This file alone is built with those
// instructions enabled (and only where the compiler can), and it shares no inline code
// with the rest of the plug-in: only the processors that have them ever run it.
//
// So it restates, for one pair, what the engine's SSE2 code does:
//   - the side high-pass, the K-weighting and the loudness means (Kernels::filters and
//     singlePairFilters, TrackEnginePairKernels.cpp);
//   - the gain match and the output mix: pan, spread, level and dry (Kernels::output, there);
//   - a moving pan's gains from its three points (expandPanPoints, TrackEngineStepValues.h);
//   - the level, mid and side meters (MeterChains and meterSamples, TrackEngineMeters.cpp);
//   - the next step's smoothing and the values derived from it (SmootherLanes::step,
//     TrackEngineStepValues.h), in float exactly as there.
// A change to one side needs the same change to the other. The test
// TrackEngineEquivalence.WideKernelGivesTheSse2SamplesWithinAFloatStep pins the two
// together sample by sample; the other TrackEngineEquivalence tests hold both to the
// reference model, and WideKernel.DefinesOnlyItsEntryPoint checks that this file defines
// nothing but singlePairKernel::run.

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

    /** One biquad per lane, in transposed direct form II: y = b0 x + z1, then the states. */
    struct Sections4
    {
        Lanes4 b0, b1, b2, a1, a2;
        Lanes4 z1, z2;

        Sections4 (const double (&coefficients)[5][4], const double* state1, const double* state2) noexcept
            : b0 (Lanes4::load (coefficients[0])), b1 (Lanes4::load (coefficients[1])),
              b2 (Lanes4::load (coefficients[2])), a1 (Lanes4::load (coefficients[3])),
              a2 (Lanes4::load (coefficients[4])),
              z1 (Lanes4::load (state1)), z2 (Lanes4::load (state2))
        {
        }

        /** The lanes' outputs for input x; only the lanes set in `active` move on. */
        Lanes4 process (Lanes4 x, Lanes4 active) noexcept
        {
            const auto y = mulAdd (b0, x, z1);
            z1 = select (active, negMulAdd (a1, y, mulAdd (b1, x, z2)), z1);
            z2 = select (active, negMulAdd (a2, y, b2 * x), z2);
            return y;
        }

        void storeStates (double* state1, double* state2) const noexcept
        {
            z1.store (state1);
            z2.store (state2);
        }
    };

    /** The lanes whose sample t - offset lies in [0, length). */
    Lanes4 activeLanes (Lanes4 t, Lanes4 offsets, Lanes4 length) noexcept
    {
        const auto sample = t - offsets;
        return notLessThan (sample, Lanes4::broadcast (0.0)) & lessThan (sample, length);
    }

    /** The gain match of four samples from their loudness means and spreads: it keeps mid
        + side loudness constant as the spread scales the side. */
    Lanes4 gainMatchFor (Lanes4 midEnergy, Lanes4 sideEnergy, Lanes4 spread) noexcept
    {
        const auto one = Lanes4::broadcast (1.0);
        const auto total = midEnergy + sideEnergy;
        const auto den = spread * spread * sideEnergy + midEnergy;
        const auto matched = max (Lanes4::broadcast (gainMatchFloor),
                                  min (Lanes4::broadcast (gainMatchCeiling), sqrt (total / den)));

        return select (greaterThan (total, Lanes4::broadcast (1.0e-10)),
                       select (greaterThan (den, Lanes4::broadcast (1.0e-12)), matched, one),
                       one);
    }

    /** The side high-pass runs its four sections in the four lanes, section k on sample
        t - k, and the K-weighting the same way (shelf then high-pass, mid and side), with
        the loudness means four samples behind in the same loop; then the gain match, the
        output, the meters and the next step's smoothing share a second loop. Independent
        chains of dependent steps share a loop so that they overlap instead of queueing. */
    template <bool GainMatch>
    void renderStep (SinglePairStep& s) noexcept
    {
        constexpr int n = SinglePairStep::maxLength;
        constexpr int delay = 4; // from a sample's input to its loudness
        const auto len = s.length;
        const auto padded = (len + 3) & ~3; // the gain match runs four samples at a time

        // The loop reads silence past the step; the lanes that would take it are held.
        alignas (32) double mid[n + delay], side[n + delay];

        for (int i = 0; i < len; ++i)
        {
            const auto l = (double) s.left[i];
            const auto r = (double) s.right[i];
            mid[i] = (l + r) * 0.5;
            side[i] = (l - r) * 0.5;
        }

        for (int i = len; i < len + delay; ++i)
            mid[i] = side[i] = 0.0;

        Sections4 sides (s.sideFilter, s.sideZ1, s.sideZ2);
        Sections4 weighting (s.weighting, s.weightingZ1, s.weightingZ2);

        // A section out of use never moves: its states stay 0 and it passes its input on exactly.
        const auto inUse = [&s] (int k) { return k < s.sectionsInUse ? (double) k : 1.0e9; };
        const auto sideOffsets = Lanes4::of (inUse (0), inUse (1), inUse (2), inUse (3));
        const auto weightingOffsets = Lanes4::of (0.0, 3.0, 1.0, 4.0);
        const auto length = Lanes4::broadcast ((double) len);
        const auto one = Lanes4::broadcast (1.0);

        auto t = Lanes4::broadcast (0.0);
        auto sideOut = Lanes4::broadcast (0.0);
        auto weighted = Lanes4::broadcast (0.0);

        // filtered[i] is the filtered side of sample i - 3, midWeighted[i + 3] the weighted
        // mid of sample i - 1, read back four samples later.
        alignas (32) double filtered[n + delay];
        double midWeighted[n + delay + 3];
        alignas (32) double midMean[n], sideMean[n];

        auto midLoudness = s.midLoudness, sideLoudness = s.sideLoudness;
        const auto c = s.loudnessCoefficient;

        for (int i = 0; i < len + delay; ++i)
        {
            sideOut = sides.process (shiftIn (sideOut, side[i]), activeLanes (t, sideOffsets, length));
            filtered[i] = lane3 (sideOut);

            if constexpr (GainMatch)
            {
                weighted = weighting.process (joinUnder (mid[i], sideOut, weighted), activeLanes (t, weightingOffsets, length));
                midWeighted[i + 3] = lane2 (weighted);

                if (i >= delay)
                {
                    const auto j = i - delay;
                    const auto km = midWeighted[i];
                    const auto ks = lane3 (weighted);

                    // Rise and fall times are the same (10 s), so one coefficient serves.
                    const auto xm = km * km;
                    const auto xs = ks * ks;
                    midLoudness = xm + c * (midLoudness - xm);
                    sideLoudness = xs + c * (sideLoudness - xs);
                    midMean[j] = midLoudness;
                    sideMean[j] = sideLoudness;
                }
            }

            t = t + one;
        }

        for (int j = len; j < padded; ++j)
            midMean[j] = sideMean[j] = 0.0;

        sides.storeStates (s.sideZ1, s.sideZ2);
        if constexpr (GainMatch)
        {
            weighting.storeStates (s.weightingZ1, s.weightingZ2);
            s.midLoudness = midLoudness;
            s.sideLoudness = sideLoudness;
        }

        // The gain match of every sample, four at a time: square roots and divisions side by side.
        constexpr auto stride = SinglePairStep::valueStride;
        alignas (16) float targets[n];

        for (int i = 0; i < len; i += 4)
        {
            const auto* spread = s.spread + i * stride;
            const auto spreads = Lanes4::of (spread[0], spread[2], spread[4], spread[6]);
            const auto matched = GainMatch ? gainMatchFor (Lanes4::load (midMean + i), Lanes4::load (sideMean + i), spreads)
                                           : Lanes4::broadcast (1.0);
            matched.toFloats (targets + i);
        }

        // Then one sample after the other, three chains of dependent steps side by side: the
        // gain-match smoother with the output, the meters, and the next step's smoothing.
        auto gainMatch = s.gainMatch, target = s.gainMatchTarget;
        const auto coefficient = s.gainMatchCoefficient;

        auto meters = Lanes4::of (s.levelMeter.value, s.midMeter.value, s.sideMeter.value, 0.0);
        const auto rise = Lanes4::of (s.levelMeter.rise, s.midMeter.rise, s.sideMeter.rise, 0.0);
        const auto fall = Lanes4::of (s.levelMeter.fall, s.midMeter.fall, s.sideMeter.fall, 0.0);
        const auto riseRest = one - rise, fallRest = one - fall;

        float smoother[4], smootherTarget[4], smootherCoefficient[4];
        for (int k = 0; k < 4; ++k)
        {
            smoother[k] = s.current[k];
            smootherTarget[k] = s.target[k];
            smootherCoefficient[k] = s.coefficient[k];
        }

        // The pan gains of a moving pan from its three points, four samples at a time.
        alignas (32) double panFromPointsLeft[n], panFromPointsRight[n];
        const double* panLeft = s.panLeft;
        const double* panRight = s.panRight;
        auto panStride = stride;

        if (s.panFromPoints)
        {
            const auto parabola = [&s] (int side, double* out)
            {
                const auto p0 = Lanes4::broadcast (s.panPoints[0][side]);
                const auto p1 = Lanes4::broadcast (s.panPoints[1][side]);
                const auto p2 = Lanes4::broadcast (s.panPoints[2][side]);

                for (int i = 0; i < n; i += 4)
                    ((p0 * Lanes4::load (s.panWeights[0] + i) + p1 * Lanes4::load (s.panWeights[1] + i))
                     + p2 * Lanes4::load (s.panWeights[2] + i)).store (out + i);
            };

            parabola (0, panFromPointsLeft);
            parabola (1, panFromPointsRight);
            panLeft = panFromPointsLeft;
            panRight = panFromPointsRight;
            panStride = 1;
        }

        const auto useDry = s.dryLeft != nullptr;
        const auto steps = len > s.nextLength ? len : s.nextLength;

        for (int i = 0; i < steps; ++i)
        {
            if (i < len)
            {
                target = targets[i];
                gainMatch = target + coefficient * (gainMatch - target);

                const auto a = (double) gainMatch * s.wet[i * stride];
                const auto m = mid[i];
                const auto scaled = s.spread[i * stride] * filtered[i + 3];
                auto l = (m * panLeft[i * panStride] + scaled) * a;
                auto r = (m * panRight[i * panStride] - scaled) * a;

                if (useDry)
                {
                    const auto d = s.dry[i * stride];
                    l = l + (double) s.dryLeft[i] * d;
                    r = r + (double) s.dryRight[i] * d;
                }

                const auto outLeft = (float) l;
                const auto outRight = (float) r;
                s.left[i] = outLeft;
                s.right[i] = outRight;

                if (s.meter)
                {
                    // The level follows the mean of the two channels, which is the output's mid.
                    const auto outMid = ((double) outLeft + (double) outRight) * 0.5;
                    const auto outSide = ((double) outLeft - (double) outRight) * 0.5;
                    const auto x = Lanes4::of (outMid * outMid, outMid * outMid, outSide * outSide, 0.0);
                    // With a rise no slower than the fall, the step towards x is the larger one.
                    meters = max (mulAdd (rise, meters, riseRest * x), mulAdd (fall, meters, fallRest * x));
                }
            }

            if (i < s.nextLength)
            {
                for (int k = 0; k < 4; ++k)
                {
                    smoother[k] = smootherTarget[k] + smootherCoefficient[k] * (smoother[k] - smootherTarget[k]);
                    s.smoothed[i][k] = smoother[k];
                }

                const auto mix = (double) smoother[1];
                s.nextSpread[i * stride] = s.nextSpread[i * stride + 1] = (double) smoother[2];
                s.nextWet[i * stride] = s.nextWet[i * stride + 1] = (double) smoother[3] * mix;
                s.nextDry[i * stride] = s.nextDry[i * stride + 1] = 1.0 - mix;
            }
        }

        s.gainMatch = gainMatch;
        s.gainMatchTarget = target;

        alignas (32) double meterValues[4];
        meters.store (meterValues);
        s.levelMeter.value = meterValues[0];
        s.midMeter.value = meterValues[1];
        s.sideMeter.value = meterValues[2];

        for (int k = 0; k < 4; ++k)
            s.current[k] = smoother[k];
    }

    void renderStep (SinglePairStep& s) noexcept
    {
        if (s.gainMatchOn)
            renderStep<true> (s);
        else
            renderStep<false> (s);
    }
} // namespace

void singlePairKernel::run (SinglePairStep& s) noexcept
{
    renderStep (s);
}

#else

void singlePairKernel::run (SinglePairStep&) noexcept
{
    // Never called: available() is false where the kernel is not built.
}

#endif
