// A pair that is the whole output (stereo, mono to stereo) on the AVX2 kernel
// (SinglePairKernelWide.cpp): renderSinglePair hands it the step's values, the lane-0
// filters of the first group and the meters, and takes back what it leaves. The pair's
// states stay with the kernel from step to step; returnPairStates gives them back to the
// group before the SSE2 kernels (TrackEnginePairKernels.cpp) or a new design need them.

#include "engine/TrackEngineStepValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TrackEngine::renderSinglePair (juce::AudioBuffer<float>& chunk, const StepValues& v, StepValues& next,
                                    int start, int len, int nextLen, bool gainMatchOn, bool useDry, bool meter) noexcept
{
    auto& g = groups[0];
    auto& s = singlePairStep;
    s.left = chunk.getWritePointer (0, start);
    s.right = chunk.getWritePointer (1, start);
    s.dryLeft = useDry ? dryBuffer.getReadPointer (0, start) : nullptr;
    s.dryRight = useDry ? dryBuffer.getReadPointer (1, start) : nullptr;
    s.length = len;
    s.gainMatchOn = gainMatchOn;

    // Lane 0 of each two-lane value, the step's values valueStride doubles apart.
    static_assert (sizeof (Double2) == SinglePairStep::valueStride * sizeof (double));
    const auto lanes = [] (const Double2* values) { return reinterpret_cast<const double*> (values); };
    s.panLeft = lanes (v.panL);
    s.panRight = lanes (v.panR);
    static_assert (SinglePairStep::maxLength == ParabolaWeights::length);
    s.panFromPoints = v.panFromPoints;

    if (v.panFromPoints)
    {
        for (int k = 0; k < 3; ++k)
        {
            s.panPoints[k][0] = v.panPoints[k].lane0();
            s.panPoints[k][1] = v.panPoints[k].lane1();
        }

        s.panWeights[0] = parabolaWeights.first;
        s.panWeights[1] = parabolaWeights.centre;
        s.panWeights[2] = parabolaWeights.end;
    }
    s.spread = lanes (v.spread);
    s.wet = lanes (v.wet);
    s.dry = lanes (v.dry);

    // The pair's filters live in lane 0 of the group's.
    const auto takeCoefficients = [] (double (&coefficients)[5][4], int k, const Biquad2& b)
    {
        coefficients[0][k] = b.b0.lane0();
        coefficients[1][k] = b.b1.lane0();
        coefficients[2][k] = b.b2.lane0();
        coefficients[3][k] = b.a1.lane0();
        coefficients[4][k] = b.a2.lane0();
    };

    auto& sections = g.sidesFilter.sections;
    const auto used = g.sidesFilter.numSections;
    Biquad2* const weighting[] = { &g.kShelfMid, &g.kShelfSide, &g.kHighPassMid, &g.kHighPassSide };

    // The coefficients change only with a new design (the K-weighting's only with the
    // sample rate); the states change every step.
    if (singlePairDesign != designsApplied)
    {
        const Biquad2 identity;

        for (int k = 0; k < SinglePairStep::numSections; ++k)
            takeCoefficients (s.sideFilter, k, k < used ? sections[k] : identity);

        s.sectionsInUse = used;
        singlePairDesign = designsApplied;
    }

    if (singlePairWeightingStale)
    {
        for (int k = 0; k < 4; ++k)
            takeCoefficients (s.weighting, k, *weighting[k]);

        singlePairWeightingStale = false;
    }

    // The states stay with the kernel from step to step until the group needs them back.
    if (! pairStatesInStep)
    {
        for (int k = 0; k < SinglePairStep::numSections; ++k)
        {
            s.sideZ1[k] = k < used ? sections[k].z1.lane0() : 0.0;
            s.sideZ2[k] = k < used ? sections[k].z2.lane0() : 0.0;
        }

        for (int k = 0; k < 4; ++k)
        {
            s.weightingZ1[k] = weighting[k]->z1.lane0();
            s.weightingZ2[k] = weighting[k]->z2.lane0();
        }

        s.midLoudness = g.midLoudness.lane0();
        s.sideLoudness = g.sideLoudness.lane0();
        s.gainMatch = g.gainMatch.lane0();
        s.gainMatchTarget = g.gainMatchTarget.lane0();
        pairStatesInStep = true;
    }

    s.loudnessCoefficient = loudnessCoefficient;
    s.gainMatchCoefficient = gainMatchCoefficient;

    s.meter = meter;
    const auto follower = [] (const EnergyFollower& f)
    {
        return SinglePairStep::Follower { f.value, (double) f.riseCoefficient, (double) f.fallCoefficient };
    };
    s.levelMeter = follower (levelFollower);
    s.midMeter = follower (midFollower);
    s.sideMeter = follower (sideFollower);

    // The next step's smoothing, as smoothStep would run it.
    SmootherLanes smoothers (*this);
    smoothers.begin (next);
    smoothers.target.store (s.target);
    smoothers.coefficient.store (s.coefficient);
    smoothers.current.store (s.current);
    s.nextLength = nextLen;
    s.smoothed = next.smoothed;
    s.nextSpread = reinterpret_cast<double*> (next.spread);
    s.nextWet = reinterpret_cast<double*> (next.wet);
    s.nextDry = reinterpret_cast<double*> (next.dry);

    singlePairKernel::run (s);

    levelFollower.value = s.levelMeter.value;
    midFollower.value = s.midMeter.value;
    sideFollower.value = s.sideMeter.value;

    pan.current = s.current[0];
    mix.current = s.current[1];
    spread.current = s.current[2];
    gain.current = s.current[3];

    // A non-finite input sample must not stay in the states once the input is clean: as
    // resetNonFiniteLanes does for the group, one sum carries a NaN or an infinity through.
    auto sum = ((s.midLoudness + s.sideLoudness) + ((double) s.gainMatch + (double) s.gainMatchTarget));
    for (int k = 0; k < 4; ++k)
        sum += (s.sideZ1[k] + s.sideZ2[k]) + (s.weightingZ1[k] + s.weightingZ2[k]);

    if (! (std::abs (sum) < std::numeric_limits<double>::infinity()))
    {
        std::fill (std::begin (s.sideZ1), std::end (s.sideZ1), 0.0);
        std::fill (std::begin (s.sideZ2), std::end (s.sideZ2), 0.0);
        std::fill (std::begin (s.weightingZ1), std::end (s.weightingZ1), 0.0);
        std::fill (std::begin (s.weightingZ2), std::end (s.weightingZ2), 0.0);
        s.midLoudness = s.sideLoudness = 0.0;
        s.gainMatch = s.gainMatchTarget = 1.0f;
    }
}

void TrackEngine::takePairStatesBack() noexcept
{
    auto& g = groups[0];
    const auto& s = singlePairStep;

    const auto give = [] (Biquad2& b, double z1, double z2)
    {
        b.z1 = lane0Of (Double2::broadcast (z1), b.z1);
        b.z2 = lane0Of (Double2::broadcast (z2), b.z2);
    };

    for (int k = 0; k < g.sidesFilter.numSections; ++k)
        give (g.sidesFilter.sections[k], s.sideZ1[k], s.sideZ2[k]);

    Biquad2* const weighting[] = { &g.kShelfMid, &g.kShelfSide, &g.kHighPassMid, &g.kHighPassSide };
    for (int k = 0; k < 4; ++k)
        give (*weighting[k], s.weightingZ1[k], s.weightingZ2[k]);

    g.midLoudness = lane0Of (Double2::broadcast (s.midLoudness), g.midLoudness);
    g.sideLoudness = lane0Of (Double2::broadcast (s.sideLoudness), g.sideLoudness);
    g.gainMatch = Float4::broadcast (s.gainMatch);
    g.gainMatchTarget = Float4::broadcast (s.gainMatchTarget);
    pairStatesInStep = false;
}
