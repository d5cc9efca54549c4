// The track engine's set-up and its chunk loop. prepare maps the output layout to pairs
// and readies every state; renderChunk runs each control step: the side filter's glide and
// redesign (TrackEngineSidesFilter.cpp), the step's values (TrackEngineStepValues.cpp), then
// a lone stereo pair on the AVX2 kernel (TrackEngineSinglePair.cpp) or the pair groups on
// the SSE2 kernels (TrackEnginePairKernels.cpp), the gain-only channels (here) and the
// meters beside the next step's smoothing (TrackEngineMeters.cpp).

#include "engine/TrackEngine.h"
#include "engine/TrackEngineStepValues.h"

#include <algorithm>
#include <cmath>

namespace
{
    float coefficientFor (double seconds, double sampleRate) noexcept
    {
        return (float) std::exp (-1.0 / (seconds * sampleRate));
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    // Left and right channel types of the pairs, searched in this order.
    constexpr juce::AudioChannelSet::ChannelType pairTypes[][2] = {
        { juce::AudioChannelSet::left, juce::AudioChannelSet::right },
        { juce::AudioChannelSet::leftSurround, juce::AudioChannelSet::rightSurround },
        { juce::AudioChannelSet::leftSurroundRear, juce::AudioChannelSet::rightSurroundRear },
        { juce::AudioChannelSet::leftSurroundSide, juce::AudioChannelSet::rightSurroundSide },
        { juce::AudioChannelSet::wideLeft, juce::AudioChannelSet::wideRight },
        { juce::AudioChannelSet::topFrontLeft, juce::AudioChannelSet::topFrontRight },
        { juce::AudioChannelSet::topRearLeft, juce::AudioChannelSet::topRearRight },
        { juce::AudioChannelSet::topSideLeft, juce::AudioChannelSet::topSideRight },
    };
} // namespace

//==============================================================================
void TrackEngine::Smoother::prepare (double rate, double seconds, float value, float snapWithin) noexcept
{
    sampleRate = rate;
    coefficient = coefficientFor (seconds, rate);
    current = target = value;
    snapDistance = snapWithin;
}

void TrackEngine::EnergyFollower::prepare (double rate, double riseSeconds, double fallSeconds) noexcept
{
    value = 0.0;
    riseCoefficient = coefficientFor (riseSeconds, rate);
    fallCoefficient = coefficientFor (fallSeconds, rate);
}

//==============================================================================
void TrackEngine::prepare (double newSampleRate,
                           int maxBlockSize,
                           const juce::AudioChannelSet& inputLayout,
                           const juce::AudioChannelSet& outputLayout)
{
    jassert (newSampleRate > 0.0 && std::isfinite (newSampleRate));
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    const auto ins = inputLayout.size();
    const auto outs = outputLayout.size();
    monoInOut = ins == 1 && outs == 1;
    monoToStereo = ins == 1 && outs == 2;

    std::pair<int, int> pairs[maxPairs];
    numPairs = 0;
    gainOnlyChannels.clearQuick();

    if (outs == 2 || monoToStereo)
    {
        pairs[0] = { 0, 1 };
        numPairs = 1;
    }
    else if (! monoInOut)
    {
        for (auto& row : pairTypes)
        {
            const auto l = outputLayout.getChannelIndexForType (row[0]);
            const auto r = outputLayout.getChannelIndexForType (row[1]);

            if (l >= 0 && r >= 0 && numPairs < maxPairs)
                pairs[numPairs++] = { l, r };
        }
    }

    if (! monoInOut)
    {
        for (int c = 0; c < outs; ++c)
        {
            const auto inPair = std::any_of (pairs, pairs + numPairs,
                                             [c] (const std::pair<int, int>& p) { return p.first == c || p.second == c; });
            if (! inPair)
                gainOnlyChannels.add (c);
        }
    }

    requiredChannels = monoInOut ? 1 : outs;
    numGroups = (numPairs + 1) / 2;

    designKWeighting (kShelfDesign, kHighPassDesign, sampleRate);
    const auto everyLane = greaterThan (Double2::broadcast (1.0), Double2::broadcast (0.0));

    for (int k = 0; k < maxGroups; ++k)
    {
        auto& g = groups[k];

        for (int lane = 0; lane < 2; ++lane)
        {
            const auto index = 2 * k + lane;
            g.left[lane] = index < numPairs ? pairs[index].first : -1;
            g.right[lane] = index < numPairs ? pairs[index].second : -1;
        }

        g.kShelfMid.setCoefficients (kShelfDesign);
        g.kShelfSide.setCoefficients (kShelfDesign);
        g.kHighPassMid.setCoefficients (kHighPassDesign);
        g.kHighPassSide.setCoefficients (kHighPassDesign);
        g.resetLanes (everyLane);
    }

    gainMatchCoefficient = coefficientFor (0.3, sampleRate);
    loudnessCoefficient = coefficientFor (10.0, sampleRate);

    pan.prepare (sampleRate, 0.02, 0.5f);
    spread.prepare (sampleRate, 0.02, 1.0f);
    gain.prepare (sampleRate, 0.03, 1.0f);

    // Just short of 1 a step falls below half a float step and stops moving the mix; it
    // lands on its target then, so that a bypass switched on and off again ends exactly
    // where it started.
    mix.prepare (sampleRate, 0.015, 1.0f, 1.0e-6f);

    // The meters rely on the level rising faster than it falls, and on the mid and side
    // rising and falling alike (MeterChains).
    levelFollower.prepare (sampleRate, 0.08, 0.3);
    midFollower.prepare (sampleRate, 0.25, 0.25);
    sideFollower.prepare (sampleRate, 0.25, 0.25);

    // Cleared so that a chunk whose dry copy was skipped can never mix in unwritten samples.
    dryBuffer.setSize (std::max (2, outs), std::max (1, maxBlockSize));
    dryBuffer.clear();

    appliedFreq = -1.0f;
    ++designsApplied;
    pairStatesInStep = false; // the group's states were just cleared
    singlePairWeightingStale = true;
    lastPan = -1.0f;
    crossfadeRemaining = 0;
    needsReset = true;
}

//==============================================================================
void TrackEngine::processChunk (juce::AudioBuffer<float>& chunk, const BlockParams& params, int numSamples) noexcept
{
    const auto numChannels = chunk.getNumChannels();

    // Once the bypass mix has settled at fully dry the chunk is left exactly as it came.
    const auto settledDry = params.bypass && ! needsReset
                         && std::abs (mix.current - mix.target) < 1.0e-6f
                         && mix.current < 1.0e-6f;

    if (settledDry)
    {
        updateMeters (chunk, numSamples, numChannels);
        return;
    }

    if (needsDryCopy (params.bypass))
        for (int ch = 0; ch < juce::jmin (dryBuffer.getNumChannels(), numChannels); ++ch)
            dryBuffer.copyFrom (ch, 0, chunk, ch, 0, numSamples);

    renderChunk (chunk, params, numSamples, true);
}

TrackEngine::BlockParams TrackEngine::sanitised (const BlockParams& p) noexcept
{
    const BlockParams defaults;
    auto s = p;
    s.pan = std::clamp (finiteOr (p.pan, defaults.pan), 0.0f, 1.0f);
    s.spread = std::clamp (finiteOr (p.spread, defaults.spread), 0.0f, 2.0f);
    // The level parameter reaches +12 dB; the engine stops at +6 dB.
    s.gainDb = std::clamp (finiteOr (p.gainDb, defaults.gainDb), -60.0f, 6.0f);
    s.hpfFreq = finiteOr (p.hpfFreq, defaults.hpfFreq);
    s.q = finiteOr (p.q, defaults.q);
    s.slopeIndex = std::clamp (p.slopeIndex, 0, 5);
    return s;
}

void TrackEngine::render (juce::AudioBuffer<float>& chunk, const BlockParams& params, int numSamples) noexcept
{
    renderChunk (chunk, params, numSamples, false);
}

void TrackEngine::renderChunk (juce::AudioBuffer<float>& chunk, const BlockParams& rawParams, int numSamples, bool meter) noexcept
{
    const auto refused = numSamples > chunk.getNumSamples() || numSamples > dryBuffer.getNumSamples()
                      || chunk.getNumChannels() < requiredChannels;
    jassert (numSamples <= 0 || ! refused);

    if (numSamples <= 0 || refused)
    {
        if (meter)
            updateMeters (chunk, numSamples, chunk.getNumChannels());
        return;
    }

    const auto params = sanitised (rawParams);

    // The caller copies the dry input only when needsDryCopy() asks for it; otherwise the
    // mix sits within 1e-6 of fully processed and the dry buffer holds stale samples.
    const auto useDry = needsDryCopy (params.bypass);
    if (! useDry)
        mix.current = 1.0f;

    pan.target = params.pan;
    spread.target = params.spread;
    if (params.gainDb != gainTargetDb)
    {
        gainTargetDb = params.gainDb;
        gainTargetOfDb = (float) std::pow (10.0, params.gainDb / 20.0);
    }

    gain.target = gainTargetOfDb;
    mix.target = params.bypass ? 0.0f : 1.0f;

    if (needsReset)
    {
        pan.snap();
        spread.snap();
        gain.snap();
        mix.snap();
        glideFreq = std::clamp (params.hpfFreq, 20.0f, 2000.0f);
        glideQ = params.q;
        updateSidesFilter (params, true);
        needsReset = false;
    }

    const auto filterOn = params.hpfFreq > 20.5f;

    // A pair that is the whole output runs its steps on the AVX2 kernel where there is one,
    // outside crossfades.
    const auto& first = groups[0];
    const auto lonePair = singlePairKernel::available() && numGroups == 1 && first.left[1] < 0 && gainOnlyChannels.isEmpty() && ! monoInOut
                       && chunk.getNumChannels() == 2 && first.left[0] == 0 && first.right[0] == 1;
    const auto* const* channels = chunk.getArrayOfReadPointers();
    StepValues stepValues[2];
    smoothStep (stepValues[0], std::min (controlStep, numSamples));

    for (int start = 0, step = 0; start < numSamples; start += controlStep, ++step)
    {
        const auto len = std::min (controlStep, numSamples - start);
        const auto nextLen = std::clamp (numSamples - start - controlStep, 0, controlStep);
        auto& values = stepValues[step % 2];
        auto& next = stepValues[(step + 1) % 2];

        if (filterOn)
            glideSidesFilter (params);

        updateSidesFilter (params, false);
        finishStepValues (values, len);

        if (lonePair && values.numFading == 0)
        {
            renderSinglePair (chunk, values, next, start, len, nextLen, params.gainMatch, useDry, meter);
            continue;
        }

        returnPairStates();
        expandPanPoints (values);

        for (int k = 0; k < numGroups; ++k)
        {
            renderGroup (groups[k], chunk, values, start, len, params.gainMatch, useDry);

            // A non-finite input sample must not stay in the states once the input is clean.
            groups[k].resetNonFiniteLanes();
        }

        for (const auto c : gainOnlyChannels)
            renderGainOnly (chunk.getWritePointer (c, start),
                            useDry ? dryBuffer.getReadPointer (c, start) : nullptr,
                            values, len);

        if (monoInOut)
            renderGainOnly (chunk.getWritePointer (0, start),
                            useDry ? dryBuffer.getReadPointer (0, start) : nullptr,
                            values, len);

        // The next step's smoothing runs beside the meters, whose chain it does not touch.
        if (meter)
            meterSamples (channels, chunk.getNumChannels(), chunk.getNumChannels(), start, len, &next, nextLen);
        else
            smoothStep (next, nextLen);
    }

    returnPairStates();

    for (int k = 0; k < numGroups; ++k)
        groups[k].flushTinyStates();

    if (meter)
        publishMeters();
}

//==============================================================================
void TrackEngine::renderGainOnly (float* channel, const float* dry, const StepValues& v, int len) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        auto out = (double) channel[i] * v.wet[i].lane0();
        if (dry != nullptr)
            out += dry[i] * v.dry[i].lane0();
        channel[i] = (float) out;
    }
}
