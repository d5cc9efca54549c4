/*
 * Renders a track chunk in place: splits channel pairs into mid and side, high-passes the side,
 * pans the mid, scales the side by the spread, and applies loudness matching, level and bypass
 * mix. After prepare, processChunk copies the dry input if needed, calls render, then meters the
 * result. render works in steps of 16 samples: it glides and redesigns the side filter, computes
 * the smoothed values once, then runs the pairs and the remaining channels from them. The
 * smoothers, glide and crossfade counter are shared by all pairs, while filter states and loudness
 * belong to each pair.
 */
#include "ReferenceEngine.h"

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Below 1 Hz the designs lose precision; near Nyquist the bilinear transform folds over.
    double clampFrequency (double frequency, double sampleRate) noexcept
    {
        // At 48 kHz the upper limit is 23520 Hz.
        return frequency < 1.0 ? 1.0 : std::min (frequency, 0.49 * sampleRate);
    }

    // Butterworth order of each slope choice: 6, 12, 18, 24, 36 and 48 dB/oct.
    constexpr int ordersBySlope[] = { 1, 2, 3, 4, 6, 8 };
} // namespace

void makeHighPassBiquad (Biquad& section, double sampleRate, double frequency, double q) noexcept
{
    const auto f = clampFrequency (frequency, sampleRate);
    const auto w0 = 2.0 * pi * f / sampleRate;
    const auto cosW0 = std::cos (w0);
    // The floor of 0.05 keeps the division away from zero when a caller passes a Q of zero or
    // less.
    const auto alpha = std::sin (w0) / (2.0 * std::max (q, 0.05));
    const auto a0 = 1.0 + alpha;

    section.b0 = (1.0 + cosW0) / 2.0 / a0;
    section.b1 = -(1.0 + cosW0) / a0;
    section.b2 = (1.0 + cosW0) / 2.0 / a0;
    section.a1 = -2.0 * cosW0 / a0;
    section.a2 = (1.0 - alpha) / a0;
}

void designSidesHighPass (HighPassCascade& cascade,
                          double sampleRate,
                          double frequency,
                          int slopeIndex,
                          double userQ,
                          bool enabled) noexcept
{
    // Set before the early return, so a disabled cascade becomes a pass-through even though
    // nothing is redesigned.
    cascade.active = enabled;

    if (! enabled)
        return;

    const auto f = clampFrequency (frequency, sampleRate);
    const auto order = ordersBySlope[std::clamp (slopeIndex, 0, 5)];
    const auto isOdd = (order % 2) != 0;

    // Section 0 is reserved for the first-order part, so the second-order sections start at index
    // 1 whether or not it is used. Filter states are not touched here, which lets a gliding
    // frequency change the coefficients without restarting the filter.
    cascade.hasFirstOrder = isOdd;

    if (isOdd)
    {
        // Bilinear form of a one-pole high-pass: b0 + b1 = 0 blocks a constant input, and the gain
        // at Nyquist comes out as 1.
        const auto g = std::tan (pi * f / sampleRate);
        auto& s = cascade.sections[0];
        s.b0 = 1.0 / (g + 1.0);
        s.b1 = -1.0 / (g + 1.0);
        s.b2 = 0.0;
        s.a1 = (g - 1.0) / (g + 1.0);
        s.a2 = 0.0;
    }

    // Order 1 gives no second-order sections, so the loop is skipped and the user's Q has no
    // effect on the 6 dB slope.
    cascade.numSections = order / 2;

    for (int k = 1; k <= cascade.numSections; ++k)
    {
        // Angle of the k-th Butterworth pole pair. Order 4 gives pi/8 and 3pi/8, so Qs of about
        // 0.54 and 1.31; order 3 gives pi/3, so a Q of 1 beside the first-order section.
        const auto theta = isOdd ? k * pi / order
                                 : (2 * k - 1) * pi / (2.0 * order);
        auto qk = 1.0 / (2.0 * std::cos (theta));

        // The user's Q shapes only the last, most resonant section.
        if (k == cascade.numSections)
            qk *= userQ / 0.70710678;

        makeHighPassBiquad (cascade.sections[k], sampleRate, f, qk);
    }
}

void designKWeighting (Biquad& shelf, Biquad& highPass, double sampleRate) noexcept
{
    // The pre-filter of ITU-R BS.1770: a +4 dB high shelf near 1.7 kHz.
    const auto a = std::pow (10.0, 3.999843853973347 / 40.0);
    // Below about 3.4 kHz the shelf would lie past Nyquist, where its design is unstable.
    const auto w0 = 2.0 * pi * clampFrequency (1681.974450955533, sampleRate) / sampleRate;
    const auto cosW0 = std::cos (w0);
    const auto alpha = std::sin (w0) / (2.0 * 0.7071752369554196);
    const auto sqrtA2Alpha = 2.0 * std::sqrt (a) * alpha;
    const auto a0 = (a + 1.0) - (a - 1.0) * cosW0 + sqrtA2Alpha;

    // Here a is the square root of the shelf's linear gain, about 1.26, so the highs rise by a
    // squared, about 1.58 or +4 dB, while a constant input keeps a gain of 1.
    shelf.b0 = a * ((a + 1.0) + (a - 1.0) * cosW0 + sqrtA2Alpha) / a0;
    shelf.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0) / a0;
    shelf.b2 = a * ((a + 1.0) + (a - 1.0) * cosW0 - sqrtA2Alpha) / a0;
    shelf.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW0) / a0;
    shelf.a2 = ((a + 1.0) - (a - 1.0) * cosW0 - sqrtA2Alpha) / a0;
    shelf.reset();

    // Its revised low-frequency B-curve: a second-order high-pass near 38 Hz.
    makeHighPassBiquad (highPass, sampleRate, 38.13547087602444, 0.5003270373238773);
    highPass.reset();
}

namespace
{
    // The share of the distance still left after one sample, with seconds as the time constant.
    // For 0.02 s at 48 kHz this is exp(-1/960), about 0.99896, so 960 samples leave about 37
    // percent of the way to go.
    float coefficientFor (double seconds, double sampleRate) noexcept
    {
        return (float) std::exp (-1.0 / (seconds * sampleRate));
    }

    // Needed ahead of std::clamp, which lets a NaN through because both of its comparisons are
    // false.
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

    constexpr double gainMatchFloor = 0.5011872336; // -6 dB
    constexpr double gainMatchCeiling = 1.995262315; // +6 dB
} // namespace

//==============================================================================
void TrackEngine::Smoother::prepare (double rate, double seconds, float value) noexcept
{
    // Current and target start equal, so the smoother stands still until a new target is set.
    sampleRate = rate;
    coefficient = coefficientFor (seconds, rate);
    current = target = value;
}

void TrackEngine::EnergyFollower::prepare (double rate, double riseSeconds, double fallSeconds) noexcept
{
    value = 0.0;
    riseCoefficient = coefficientFor (riseSeconds, rate);
    fallCoefficient = coefficientFor (fallSeconds, rate);
}

// Finite states whose sum overflows also count as bad, which costs no more than an extra reset.
// render asks this after each step of up to 16 samples.
bool TrackEngine::ChannelPair::hasFiniteState() const noexcept
{
    // One sum instead of a test per value: a NaN or an infinity anywhere carries through.
    const auto sum = sidesFilter.stateSum() + fadingSidesFilter.stateSum()
                   + kShelfMid.z1 + kShelfMid.z2 + kHighPassMid.z1 + kHighPassMid.z2
                   + kShelfSide.z1 + kShelfSide.z2 + kHighPassSide.z1 + kHighPassSide.z2
                   + midLoudness.value + sideLoudness.value
                   + (double) gainMatch.current + (double) gainMatch.target;
    return std::isfinite (sum);
}

void TrackEngine::ChannelPair::resetStates() noexcept
{
    sidesFilter.reset();
    fadingSidesFilter.reset();
    kShelfMid.reset();
    kHighPassMid.reset();
    kShelfSide.reset();
    kHighPassSide.reset();
    midLoudness.value = 0.0;
    sideLoudness.value = 0.0;
    // Both halves must be set: step() derives the new current from the old one, so a NaN left
    // there would stay for good.
    gainMatch.current = gainMatch.target = 1.0f;
}

// Runs once at the end of render rather than per sample. The gain match needs no flush, as its
// target is 1 or lies between about 0.5 and 2.
void TrackEngine::ChannelPair::flushTinyStates() noexcept
{
    sidesFilter.flushTinyStates();
    fadingSidesFilter.flushTinyStates();
    kShelfMid.flushTinyStates();
    kHighPassMid.flushTinyStates();
    kShelfSide.flushTinyStates();
    kHighPassSide.flushTinyStates();
    midLoudness.flush();
    sideLoudness.flush();
}

//==============================================================================
void TrackEngine::prepare (double newSampleRate,
                           int maxBlockSize,
                           const juce::AudioChannelSet& inputLayout,
                           const juce::AudioChannelSet& outputLayout)
{
    jassert (newSampleRate > 0.0 && std::isfinite (newSampleRate));
    // A rate that is refused leaves the earlier one in force, 48000 at first, so the designs below
    // still get a usable value.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    const auto ins = inputLayout.size();
    const auto outs = outputLayout.size();
    monoInOut = ins == 1 && outs == 1;
    monoToStereo = ins == 1 && outs == 2;

    // Clears the whole array, so a smaller layout keeps no channel index from a larger one.
    for (auto& p : pairs)
        p.left = p.right = -1;

    numPairs = 0;
    gainOnlyChannels.clearQuick();

    // Two outputs are taken as channels 0 and 1 without looking at their types; wider layouts are
    // searched by type.
    if (outs == 2 || monoToStereo)
    {
        pairs[0].left = 0;
        pairs[0].right = 1;
        numPairs = 1;
    }
    else if (! monoInOut)
    {
        for (auto& row : pairTypes)
        {
            const auto l = outputLayout.getChannelIndexForType (row[0]);
            const auto r = outputLayout.getChannelIndexForType (row[1]);

            // Both sides must exist, since a missing type gives -1. A 5.1 layout yields the pairs
            // 0/1 and 4/5, which leaves the centre and LFE for the gain-only list below.
            if (l >= 0 && r >= 0 && numPairs < maxPairs)
            {
                pairs[numPairs].left = l;
                pairs[numPairs].right = r;
                ++numPairs;
            }
        }
    }

    // Mono in and out has neither pairs nor gain-only channels; render handles its channel 0 on
    // its own.
    if (! monoInOut)
    {
        for (int c = 0; c < outs; ++c)
        {
            const auto inPair = std::any_of (pairs, pairs + numPairs,
                                             [c] (const ChannelPair& p) { return p.left == c || p.right == c; });
            if (! inPair)
                gainOnlyChannels.add (c);
        }
    }

    requiredChannels = monoInOut ? 1 : outs;

    // Covers the unused pairs too, so their filters are never left without a design.
    for (auto& p : pairs)
    {
        designKWeighting (p.kShelfMid, p.kHighPassMid, sampleRate);
        designKWeighting (p.kShelfSide, p.kHighPassSide, sampleRate);
        p.midLoudness.prepare (sampleRate, 10.0, 10.0);
        p.sideLoudness.prepare (sampleRate, 10.0, 10.0);
        p.gainMatch.prepare (sampleRate, 0.3, 1.0f);
        p.sidesFilter.reset();
        p.fadingSidesFilter.reset();
    }

    // These start values are provisional: needsReset makes the next render snap all four to the
    // real parameters.
    pan.prepare (sampleRate, 0.02, 0.5f);
    spread.prepare (sampleRate, 0.02, 1.0f);
    gain.prepare (sampleRate, 0.03, 1.0f);
    mix.prepare (sampleRate, 0.015, 1.0f);

    levelFollower.prepare (sampleRate, 0.08, 0.3);
    midFollower.prepare (sampleRate, 0.25, 0.25);
    sideFollower.prepare (sampleRate, 0.25, 0.25);

    // Cleared so that a chunk whose dry copy was skipped can never mix in unwritten samples.
    dryBuffer.setSize (std::max (2, outs), std::max (1, maxBlockSize));
    dryBuffer.clear();

    appliedFreq = -1.0f;
    // Lies outside the pan range of 0 to 1, so the first sample is sure to compute the pan gains.
    lastPan = -1.0f;
    crossfadeRemaining = 0;
    needsReset = true;
}

//==============================================================================
struct TrackEngine::StepValues
{
    // One value per sample of a step. Computing them once and sharing them means that the
    // smoothers advance once per sample, not once per pair, and that all channels follow the same
    // curves.
    double panL[controlStep], panR[controlStep];
    double spread[controlStep];
    double wet[controlStep];  // level x mix
    double dry[controlStep];  // 1 - mix
    double fade[controlStep]; // weight of the fading side filter, 0 when none runs
};

TrackEngine::BlockParams TrackEngine::sanitised (const BlockParams& p) noexcept
{
    const BlockParams defaults;
    auto s = p;
    s.pan = std::clamp (finiteOr (p.pan, defaults.pan), 0.0f, 1.0f);
    s.spread = std::clamp (finiteOr (p.spread, defaults.spread), 0.0f, 2.0f);
    // The level parameter reaches +12 dB; the engine stops at +6 dB.
    s.gainDb = std::clamp (finiteOr (p.gainDb, defaults.gainDb), -60.0f, 6.0f);
    // Frequency is only made finite here, because its raw value decides whether the filter is on.
    // The glide limits it to 20 to 2000 Hz later.
    s.hpfFreq = finiteOr (p.hpfFreq, defaults.hpfFreq);
    s.q = finiteOr (p.q, defaults.q);
    s.slopeIndex = std::clamp (p.slopeIndex, 0, 5);
    return s;
}

void TrackEngine::render (juce::AudioBuffer<float>& chunk, const BlockParams& rawParams, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Checked before any state changes, so a refused chunk moves no smoother and leaves needsReset
    // set.
    if (numSamples > chunk.getNumSamples() || numSamples > dryBuffer.getNumSamples()
        || chunk.getNumChannels() < requiredChannels)
    {
        jassertfalse;
        return;
    }

    const auto params = sanitised (rawParams);

    // The caller copies the dry input only when needsDryCopy() asks for it; otherwise the
    // mix sits within 1e-6 of fully processed and the dry buffer holds stale samples.
    const auto useDry = needsDryCopy (params.bypass);
    // Removes the last fraction of the fade, so the wet signal is at full weight when no dry part
    // is added.
    if (! useDry)
        mix.current = 1.0f;

    pan.target = params.pan;
    spread.target = params.spread;
    gain.target = (float) std::pow (10.0, params.gainDb / 20.0);
    mix.target = params.bypass ? 0.0f : 1.0f;

    if (needsReset)
    {
        pan.snap();
        spread.snap();
        gain.snap();
        mix.snap();
        // The glide starts at its destination, and the forced update designs the filters there
        // without a crossfade. This must come before needsReset is cleared and the step loop
        // begins.
        glideFreq = std::clamp (params.hpfFreq, 20.0f, 2000.0f);
        glideQ = params.q;
        updateSidesFilter (params, true);
        needsReset = false;
    }

    // Must use the same threshold as updateSidesFilter, or the glide and the filter's on state
    // would disagree.
    const auto filterOn = params.hpfFreq > 20.5f;
    StepValues values;

    for (int start = 0; start < numSamples; start += controlStep)
    {
        // The last step may be short: 40 samples run as 16, 16 and 8. The filter glides once per
        // step whatever its length.
        const auto len = std::min (controlStep, numSamples - start);

        if (filterOn)
            glideSidesFilter (params);

        // Must precede computeStepValues, which counts down the crossfade that this call may
        // start.
        updateSidesFilter (params, false);
        computeStepValues (values, len);

        for (int k = 0; k < numPairs; ++k)
        {
            auto& p = pairs[k];
            renderPair (p, chunk, values, start, len, params.gainMatch, useDry);

            // A non-finite input sample must not stay in the states once the input is clean.
            if (! p.hasFiniteState())
                p.resetStates();
        }

        for (const auto c : gainOnlyChannels)
            renderGainOnly (chunk.getWritePointer (c, start),
                            useDry ? dryBuffer.getReadPointer (c, start) : nullptr,
                            values, len);

        if (monoInOut)
            renderGainOnly (chunk.getWritePointer (0, start),
                            useDry ? dryBuffer.getReadPointer (0, start) : nullptr,
                            values, len);
    }

    for (int k = 0; k < numPairs; ++k)
        pairs[k].flushTinyStates();
}

void TrackEngine::glideSidesFilter (const BlockParams& params) noexcept
{
    // The lower limit keeps the ratio f / glideFreq positive for the power below. A glide from 100
    // to 200 Hz reaches 100 x 2^0.05, about 103.5 Hz, after one step.
    const auto f = std::clamp (params.hpfFreq, 20.0f, 2000.0f);

    // An exponential glide in log frequency; a filter that is switching on starts at the target.
    glideFreq = appliedOn ? glideFreq * std::pow (f / glideFreq, 0.05f) : f;
    // The glide approaches its target without quite arriving; landing on it ends the redesigns.
    if (std::abs (f - glideFreq) < 0.01f)
        glideFreq = f;

    // Q moves 3 percent of the remaining way per step, linearly, and unlike the frequency it does
    // not jump when the filter switches on.
    glideQ += (params.q - glideQ) * 0.03f;
    if (std::abs (params.q - glideQ) < 1.0e-4f)
        glideQ = params.q;
}

void TrackEngine::computeStepValues (StepValues& v, int len) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        pan.step();

        // Just short of 1 a step falls below half a float step and stops moving the mix:
        // it lands on its target then, as it does once within 1e-6.
        const auto mixBefore = mix.current;
        mix.step();
        if (mix.current == mixBefore || std::abs (mix.current - mix.target) < 1.0e-6f)
            mix.current = mix.target;

        spread.step();
        gain.step();

        // Sine and cosine are computed only while the pan moves. At 0.5 the angle is pi/4 and both
        // gains are 1; at 0 the left gain is about 1.414 and the right is 0.
        if (pan.current != lastPan)
        {
            const auto theta = (double) pan.current * juce::MathConstants<double>::halfPi;
            panGainL = juce::MathConstants<double>::sqrt2 * std::cos (theta);
            panGainR = juce::MathConstants<double>::sqrt2 * std::sin (theta);
            lastPan = pan.current;
        }

        auto w = 0.0;
        if (crossfadeRemaining > 0)
        {
            // Read before the countdown, so the fade starts at exactly 1, all old filter, and its
            // last sample weighs 1 / crossfadeLength. At 48 kHz that is 1920/1920 down to 1/1920.
            w = (double) crossfadeRemaining / (double) crossfadeLength;
            --crossfadeRemaining;
        }

        v.panL[i] = panGainL;
        v.panR[i] = panGainR;
        v.spread[i] = spread.current;
        // The level is part of the wet weight alone, so a bypassed track returns to its input
        // level.
        v.wet[i] = (double) gain.current * (double) mix.current;
        v.dry[i] = 1.0 - (double) mix.current;
        v.fade[i] = w;
    }
}

void TrackEngine::renderPair (ChannelPair& p, juce::AudioBuffer<float>& chunk, const StepValues& v,
                              int start, int len, bool gainMatchOn, bool useDry) noexcept
{
    auto* left = chunk.getWritePointer (p.left, start);
    auto* right = chunk.getWritePointer (p.right, start);
    // Both pointers are fetched even when unused, so the dry buffer needs as many channels as the
    // output layout.
    const auto* dryLeft = dryBuffer.getReadPointer (p.left, start);
    const auto* dryRight = dryBuffer.getReadPointer (p.right, start);

    for (int i = 0; i < len; ++i)
    {
        const auto l = (double) left[i];
        const auto r = (double) right[i];
        const auto mid = (l + r) * 0.5;
        const auto side = (l - r) * 0.5;

        // The new filter runs from the first sample of a crossfade, while its output still has no
        // weight, so its states build up before it is heard.
        auto s = p.sidesFilter.process (side);
        if (v.fade[i] > 0.0)
            s = s * (1.0 - v.fade[i]) + p.fadingSidesFilter.process (side) * v.fade[i];

        // Stays 1 when matching is off or the pair is almost silent, where the energy ratio would
        // mean little.
        auto g = 1.0;
        if (gainMatchOn)
        {
            const auto km = p.kHighPassMid.process (p.kShelfMid.process (mid));
            // Measures the side after its high-pass but before the spread, which enters the
            // formula below as a factor.
            const auto ks = p.kHighPassSide.process (p.kShelfSide.process (s));
            p.midLoudness.step (km * km);
            p.sideLoudness.step (ks * ks);

            const auto midEnergy = p.midLoudness.value;
            const auto sideEnergy = p.sideLoudness.value;

            if (midEnergy + sideEnergy > 1.0e-10)
            {
                // Keeps mid + side loudness constant as the spread scales the side.
                const auto den = v.spread[i] * v.spread[i] * sideEnergy + midEnergy;
                // Guards the division when nearly all energy is in the side and the spread is 0.
                // With equal energies of 1, a spread of 2 gives sqrt(2/5), about 0.63, and a
                // spread of 0 gives sqrt(2), about 1.41.
                if (den > 1.0e-12)
                    g = std::clamp (std::sqrt ((midEnergy + sideEnergy) / den), gainMatchFloor, gainMatchCeiling);
            }
        }

        // Stepped even with matching off, so switching it off glides back to 1 over 0.3 s instead
        // of jumping. The loudness means stand still meanwhile.
        p.gainMatch.target = (float) g;
        p.gainMatch.step();

        const auto a = (double) p.gainMatch.current * v.wet[i];
        // The pan weights the mid alone. With centre pan, spread 1 and no filter this is mid +
        // side and mid - side, the original left and right.
        auto outL = (mid * v.panL[i] + v.spread[i] * s) * a;
        auto outR = (mid * v.panR[i] - v.spread[i] * s) * a;

        if (useDry)
        {
            outL += dryLeft[i] * v.dry[i];
            outR += dryRight[i] * v.dry[i];
        }

        left[i] = (float) outL;
        right[i] = (float) outR;
    }
}

// Channels outside a pair get level and bypass but no pan, spread or gain match. A null dry
// pointer means that the mix is fully wet.
void TrackEngine::renderGainOnly (float* channel, const float* dry, const StepValues& v, int len) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        auto out = (double) channel[i] * v.wet[i];
        if (dry != nullptr)
            out += dry[i] * v.dry[i];
        channel[i] = (float) out;
    }
}

//==============================================================================
void TrackEngine::updateSidesFilter (const BlockParams& params, bool force) noexcept
{
    const auto on = params.hpfFreq > 20.5f;
    const auto slope = std::clamp (params.slopeIndex, 0, 5);
    auto crossfade = false;

    if (! force)
    {
        // Compares with the last applied design, not the last step, so slow changes add up until
        // they pass the tolerance.
        if (on == appliedOn && slope == appliedSlope
            && std::abs (glideFreq - appliedFreq) < 0.01f && std::abs (glideQ - appliedQ) < 1.0e-4f)
            return;

        // A new slope while the filter stays off needs no fade, as both designs pass the side
        // unchanged. Frequency and Q changes alone swap the coefficients under the running states.
        crossfade = on != appliedOn || (on && slope != appliedSlope);
    }

    for (int k = 0; k < numPairs; ++k)
    {
        auto& p = pairs[k];

        // The old design keeps running from its own state while the new one starts clean.
        if (crossfade)
        {
            // Copies states as well as coefficients, so the old sound continues without a break. A
            // change during a running crossfade replaces the filter that was fading and starts the
            // fade again.
            p.fadingSidesFilter = p.sidesFilter;
            p.sidesFilter.reset();
        }

        designSidesHighPass (p.sidesFilter, sampleRate, glideFreq, slope, glideQ, on);
    }

    // At least one sample, because computeStepValues divides by this length.
    if (crossfade)
        crossfadeLength = crossfadeRemaining = std::max (1, (int) (sampleRate * 0.04));
    else if (force)
        crossfadeRemaining = 0;

    // Recorded for the comparison at the top, after all pairs have been designed from the same
    // values.
    appliedOn = on;
    appliedSlope = slope;
    appliedFreq = glideFreq;
    appliedQ = glideQ;
}

//==============================================================================
void TrackEngine::processChunk (juce::AudioBuffer<float>& chunk, const BlockParams& params, int numSamples) noexcept
{
    const auto numChannels = chunk.getNumChannels();

    // Once the bypass mix has settled at fully dry the chunk is left exactly as it came.
    const auto settledDry = params.bypass && ! needsReset
                         && std::abs (mix.current - mix.target) < 1.0e-6f
                         && mix.current < 1.0e-6f;

    if (! settledDry)
    {
        // Has to happen before render, which overwrites the chunk in place.
        if (needsDryCopy (params.bypass))
            for (int ch = 0; ch < juce::jmin (dryBuffer.getNumChannels(), numChannels); ++ch)
                dryBuffer.copyFrom (ch, 0, chunk, ch, 0, numSamples);

        render (chunk, params, numSamples);
    }

    // Runs for a settled bypass too, so the meters then show the untouched input.
    updateMeters (chunk, numSamples, numChannels);
}

void TrackEngine::updateMeters (const juce::AudioBuffer<float>& chunk, int numSamples, int numChannels) noexcept
{
    numChannels = std::min (numChannels, chunk.getNumChannels());
    numSamples = std::min (numSamples, chunk.getNumSamples());

    // One channel is divided by 1, two or more by 2; the lower limit avoids a division by zero for
    // an empty chunk.
    const auto divisor = (double) juce::jlimit (1, 2, numChannels);
    const auto* const* channels = chunk.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];

        const auto x = sum / divisor;
        levelFollower.step (x * x);
    }

    const auto& first = pairs[0];
    // The indices come from the prepared layout, so they are checked against this chunk before its
    // channels are read.
    if (numPairs > 0 && first.left < chunk.getNumChannels() && first.right < chunk.getNumChannels())
    {
        const auto* left = channels[first.left];
        const auto* right = channels[first.right];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto mid = ((double) left[i] + (double) right[i]) * 0.5;
            const auto side = ((double) left[i] - (double) right[i]) * 0.5;
            midFollower.step (mid * mid);
            sideFollower.step (side * side);
        }
    }

    // Must come before the values are used: it turns a NaN or infinity into 0, so the share and
    // the level below stay finite.
    levelFollower.flush();
    midFollower.flush();
    sideFollower.flush();

    const auto total = midFollower.value + sideFollower.value;
    // Near silence the previous share is held. Energies of 0.03 mid and 0.01 side give 0.25.
    if (total > 1.0e-9)
        sideShare = (float) (sideFollower.value / total);

    const auto r = std::sqrt (levelFollower.value);
    // Testing r first avoids the logarithm of zero. A constant 0.5 on a mono chunk settles at
    // about -6 dB.
    levelDb = r > 0.0 ? (float) std::max (20.0 * std::log10 (r), -120.0) : -120.0f;
}
} // namespace reference
