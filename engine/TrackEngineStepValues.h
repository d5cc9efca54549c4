#pragma once

/** What the track engine's files (TrackEngine*.cpp) share inline: the control values of a
    step as the kernels read them, the four parameter smoothers that fill them side by side
    in one register, and the weights that expand a moving pan's three points. The smoothers
    run in the per-sample loops of the step values and of the meters, so they stay here,
    where every caller can inline them. Internal to the engine. */

#include "engine/TrackEngine.h"

#include <cstring>

/** The parabola through a full step's first, middle and last sample (0, 7 and 15) as
    three weights per sample: each gain is then independent of the others. The SSE2 code
    and the AVX2 kernel both expand a moving pan's three points with them. */
struct ParabolaWeights
{
    static constexpr int length = 16, middle = 7, last = 15;
    double first[length] {}, centre[length] {}, end[length] {};

    constexpr ParabolaWeights()
    {
        for (int i = 0; i < length; ++i)
        {
            const auto x = (double) i;
            first[i] = (x - middle) * (x - last) / (double) (middle * last);
            centre[i] = x * (x - last) / (double) (middle * (middle - last));
            end[i] = x * (x - middle) / (double) (last * (last - middle));
        }
    }
};

inline constexpr ParabolaWeights parabolaWeights;

//==============================================================================
/** The control values of one step, per sample; the doubles are the same in both lanes. */
struct TrackEngine::StepValues
{
    Double2 panL[controlStep], panR[controlStep];
    Double2 spread[controlStep];
    Double2 wet[controlStep];  // level x mix
    Double2 dry[controlStep];  // 1 - mix
    Double2 fade[controlStep]; // weight of the fading side filter
    int numFading = 0;         // the step's first samples that have a fade weight above 0
    float smoothed[controlStep][4]; // pan, mix, spread, level
    float mixBefore = 1.0f;         // the mix before the step's first sample
    bool panMoved = false;          // panL and panR were worked out for each sample
    bool panFromPoints = false;     // or are still to be, from these three points (ParabolaWeights)
    Double2 panPoints[3];           // [left, right] at the step's first, middle and last sample
    int numPanHeld = 0;             // the first samples of panL and panR that hold the gains below
    double panHeldL = 0.0, panHeldR = 0.0;
};

/** The four smoothers side by side, each rounded in float as a scalar step would be. */
struct TrackEngine::SmootherLanes
{
    explicit SmootherLanes (const TrackEngine& e) noexcept
        : target (Float4::of (e.pan.target, e.mix.target, e.spread.target, e.gain.target)),
          coefficient (Float4::of (e.pan.coefficient, e.mix.coefficient, e.spread.coefficient, e.gain.coefficient)),
          current (Float4::of (e.pan.current, e.mix.current, e.spread.current, e.gain.current)),
          mixBefore (e.mix.current)
    {
        float next[4], now[4];
        (target + coefficient * (current - target)).store (next);
        current.store (now);

        // When a step leaves every smoother where it is, so does every later step. Bit for
        // bit, so that a zero of the other sign at worst costs the chain.
        atRest = std::memcmp (next, now, sizeof (now)) == 0;
        held = derivedFrom (current);

        // No pair to pan, or pan at the last gains and at rest: nothing to work out.
        panMoves = e.numPairs > 0 && (now[0] != e.lastPan || next[0] != now[0]);
    }

    void begin (StepValues& v) const noexcept
    {
        v.mixBefore = mixBefore;
        v.panMoved = panMoves;
    }

    /** Sample i of the step: the smoothers' values and what follows from them, off the
        chain of dependent steps. */
    void step (StepValues& v, int i) noexcept
    {
        current = target + coefficient * (current - target);
        current.store (v.smoothed[i]);
        setValues (v, i, derivedFrom (current));
    }

    /** Sample i of a step at rest: the values before the step. */
    void hold (StepValues& v, int i) const noexcept
    {
        current.store (v.smoothed[i]);
        setValues (v, i, held);
    }

    struct Derived
    {
        Double2 spread, wet, dry;
    };

    /** From pan, mix, spread and level: what the kernels take. */
    static Derived derivedFrom (Float4 x) noexcept
    {
        const auto panAndMix = x.lowToDoubles();
        const auto spreadAndLevel = x.highToDoubles();
        const auto mix = highLanes (panAndMix, panAndMix);
        return { lowLanes (spreadAndLevel, spreadAndLevel),
                 highLanes (spreadAndLevel, spreadAndLevel) * mix,
                 Double2::broadcast (1.0) - mix };
    }

    static void setValues (StepValues& v, int i, const Derived& d) noexcept
    {
        v.spread[i] = d.spread;
        v.wet[i] = d.wet;
        v.dry[i] = d.dry;
    }

    static void setValues (StepValues& v, int i) noexcept
    {
        const auto* x = v.smoothed[i];
        setValues (v, i, derivedFrom (Float4::of (x[0], x[1], x[2], x[3])));
    }

    void storeInto (TrackEngine& e) const noexcept
    {
        float last[4];
        current.store (last);
        e.pan.current = last[0];
        e.mix.current = last[1];
        e.spread.current = last[2];
        e.gain.current = last[3];
    }

    Float4 target, coefficient, current;
    Derived held;
    float mixBefore;
    bool panMoves, atRest;
};

/** The SSE2 code's pan gains from a step's three points, where the AVX2 kernel is not
    handed them; inline, as the chunk loop runs it once a step. */
inline void TrackEngine::expandPanPoints (StepValues& v) noexcept
{
    if (! v.panFromPoints)
        return;

    const auto& w = parabolaWeights;

    for (int i = 0; i < ParabolaWeights::length; ++i)
    {
        const auto gains = (v.panPoints[0] * Double2::broadcast (w.first[i]) + v.panPoints[1] * Double2::broadcast (w.centre[i]))
                         + v.panPoints[2] * Double2::broadcast (w.end[i]);
        v.panL[i] = lowLanes (gains, gains);
        v.panR[i] = highLanes (gains, gains);
    }

    v.panFromPoints = false;
}
