// The values of a control step: the four smoothers run over it (SmootherLanes, in
// TrackEngineStepValues.h), the bypass mix lands on its target, and the pan's equal-power
// gains are worked out per sample, or as three points of a parabola that the kernels
// expand. renderChunk calls these once a step; the meters run the next step's smoothing
// beside their own chains (TrackEngineMeters.cpp), and so does the AVX2 kernel.

#include "engine/TrackEngineStepValues.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double inverseFactorial (int n) noexcept
    {
        auto f = 1.0;
        for (int k = 2; k <= n; ++k)
            f *= k;
        return 1.0 / f;
    }

    // Taylor coefficients of sin (phi) / phi and cos (phi) by powers of phi^2, lowest first:
    // sin to phi^11, cos to phi^12.
    struct PanSeries
    {
        double sin[7] {}, cos[7] {};
    };

    constexpr PanSeries makePanSeries() noexcept
    {
        PanSeries s;
        for (int k = 0; k < 7; ++k)
        {
            const auto sign = k % 2 == 0 ? 1.0 : -1.0;
            s.sin[k] = k < 6 ? sign * inverseFactorial (2 * k + 1) : 0.0;
            s.cos[k] = sign * inverseFactorial (2 * k);
        }
        return s;
    }

    constexpr PanSeries panSeries = makePanSeries();

    /** sqrt2 cos (theta) and sqrt2 sin (theta) for theta = pan x pi / 2, as [left, right].
        With phi = theta - pi / 4 in [-pi / 4, pi / 4] they are cos phi -+ sin phi, whose
        series are within 1e-11 there, far below a float step: no library call per sample. */
    Double2 equalPowerGains (double pan) noexcept
    {
        const auto phi = pan * juce::MathConstants<double>::halfPi - juce::MathConstants<double>::pi / 4.0;
        const auto p2 = Double2::broadcast (phi * phi);
        const auto p4 = p2 * p2;

        // Both series at once, sin phi / phi in lane 0 and cos phi in lane 1, in Estrin's
        // order: fewer dependent steps than Horner's, so that samples overlap.
        const auto c = [] (int k) { return Double2::of (panSeries.sin[k], panSeries.cos[k]); };
        const auto low = (c (0) + c (1) * p2) + (c (2) + c (3) * p2) * p4;
        const auto high = (c (4) + c (5) * p2) + c (6) * p4;
        const auto series = low + high * (p4 * p4);

        const auto sinPhi = series.lane0() * phi;
        const auto cosPhi = series.lane1();
        return Double2::of (cosPhi - sinPhi, cosPhi + sinPhi);
    }
} // namespace

//==============================================================================
void TrackEngine::smoothStep (StepValues& v, int len) noexcept
{
    SmootherLanes lanes (*this);
    lanes.begin (v);

    for (int i = 0; i < len; ++i)
    {
        if (lanes.atRest)
            lanes.hold (v, i);
        else
            lanes.step (v, i);
    }

    lanes.storeInto (*this);
}

void TrackEngine::finishStepValues (StepValues& v, int len) noexcept
{
    // The smoothing ran beforehand with the targets of this chunk; the mix lands on its
    // target once a step stops moving it or it is within the snap distance, and every later
    // step then gives the target again.
    for (int i = 0; i < len && v.mixBefore != mix.target; ++i)
    {
        const auto before = i > 0 ? v.smoothed[i - 1][1] : v.mixBefore;

        if (v.smoothed[i][1] == before || std::abs (v.smoothed[i][1] - mix.target) < mix.snapDistance)
        {
            for (int j = i; j < len; ++j)
            {
                v.smoothed[j][1] = mix.target;
                SmootherLanes::setValues (v, j);
            }

            mix.current = mix.target;
            break;
        }
    }

    if (v.panMoved)
    {
        panGainsFor (v, len);
        lastPan = v.smoothed[len - 1][0];
        const auto lastGains = v.panFromPoints ? v.panPoints[2] : Double2::of (v.panL[len - 1].lane0(), v.panR[len - 1].lane0());
        panGainL = lastGains.lane0();
        panGainR = lastGains.lane1();
        v.numPanHeld = 0;
    }
    else if (v.numPanHeld < len || v.panHeldL != panGainL || v.panHeldR != panGainR)
    {
        // A pan at rest gives the same gains every step: written once into these values.
        for (int i = 0; i < len; ++i)
        {
            v.panL[i] = Double2::broadcast (panGainL);
            v.panR[i] = Double2::broadcast (panGainR);
        }

        v.numPanHeld = len;
        v.panHeldL = panGainL;
        v.panHeldR = panGainR;
    }

    if (! v.panMoved)
        v.panFromPoints = false;

    v.numFading = std::min (len, crossfadeRemaining);

    for (int i = 0; i < v.numFading; ++i)
    {
        v.fade[i] = Double2::broadcast ((double) crossfadeRemaining / (double) crossfadeLength);
        --crossfadeRemaining;
    }
}

void TrackEngine::panGainsFor (StepValues& v, int len) noexcept
{
    const auto store = [&v] (int i, Double2 gains)
    {
        v.panL[i] = lowLanes (gains, gains);
        v.panR[i] = highLanes (gains, gains);
    };

    static_assert (controlStep == ParabolaWeights::length);

    // Within a step the gains are a smooth curve of the sample index: a parabola through
    // three exact points stays within 1e-6 while the pan moves at most 0.02, which the
    // smoother's time allows from 44.1 kHz up. Faster moves, and short steps, are exact.
    if (len != ParabolaWeights::length
        || std::abs (v.smoothed[ParabolaWeights::last][0] - v.smoothed[0][0]) > 0.02f)
    {
        v.panFromPoints = false;

        for (int i = 0; i < len; ++i)
            store (i, equalPowerGains ((double) v.smoothed[i][0]));

        return;
    }

    // The three points side by side, so their series overlap; the gains between them are
    // worked out where they are used (the stereo kernel does it four samples at a time).
    v.panPoints[0] = equalPowerGains ((double) v.smoothed[0][0]);
    v.panPoints[1] = equalPowerGains ((double) v.smoothed[ParabolaWeights::middle][0]);
    v.panPoints[2] = equalPowerGains ((double) v.smoothed[ParabolaWeights::last][0]);
    v.panFromPoints = true;
}
