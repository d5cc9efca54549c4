/*
 * Feeds noise, sines and constants through the track engine and compares its output and meters
 * with formulas, separately designed filters, or a second engine run on the same input. Audio is
 * processed in place, so a test keeps a copy of its input or a matching second buffer before it
 * starts. Tests mostly go through a driver that splits a buffer into host blocks with one
 * parameter snapshot each; a few call prepare, render or the meters directly to reach states the
 * driver would not produce. Engine state runs on from block to block, so the order of the process
 * calls is part of what is tested. Where a smoothed value is measured, the test first lets it
 * settle.
 */
#include <gtest/gtest.h>

#include "EngineTestSignals.h"
#include "engine/TrackEngine.h"

#include <functional>

using namespace engine_test;
using Params = TrackEngine::BlockParams;
using Set = juce::AudioChannelSet;

namespace
{
    // Applies the change to its own copy of the starting parameters, so a test names just what
    // matters to it. Tests that need the struct's own defaults instead of plainParams() pass
    // Params() as the second argument.
    Params with (std::function<void (Params&)> change, Params p = plainParams())
    {
        change (p);
        return p;
    }

    // The largest deviation over all channels from sample start to the end. The loops take their
    // bounds from a, so b needs at least as many channels and samples.
    double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0)
    {
        auto worst = 0.0;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = start; i < a.getNumSamples(); ++i)
                worst = worse (worst, (double) a.getSample (c, i) - b.getSample (c, i));
        return worst;
    }

    /** Left = x, right = -x: a pure side signal. */
    juce::AudioBuffer<float> sideOnly (const float* x, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            // With these two the mid (L + R) / 2 is 0 and the side (L - R) / 2 is x, so the left
            // output alone shows what the side path did.
            buffer.setSample (0, i, x[i]);
            buffer.setSample (1, i, -x[i]);
        }
        return buffer;
    }

    /** Left = mid + side, right = mid - side, from independent noises. */
    juce::AudioBuffer<float> midAndSide (float midAmount, float sideAmount, int numSamples)
    {
        // Different seeds keep mid and side uncorrelated, so their energies add: amounts 0.3 and 1
        // give each channel 0.09 + 1 = 1.09 times the energy of the plain noise.
        const auto mid = makeNoise (1, numSamples, 11);
        const auto side = makeNoise (1, numSamples, 12);
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto m = midAmount * mid.getSample (0, i);
            const auto s = sideAmount * side.getSample (0, i);
            buffer.setSample (0, i, m + s);
            buffer.setSample (1, i, m - s);
        }
        return buffer;
    }

    /** Gain of the side path at one frequency, from the second half of a 1 s pure-side sine. */
    double sideResponseDb (const Params& params, double frequency)
    {
        const auto n = (int) rate;
        // x stays untouched as the reference level, while the buffer made from it is overwritten
        // by the engine.
        const auto x = makeSine (frequency, n);
        auto buffer = sideOnly (x.data(), n);

        Driver driver (Set::stereo(), Set::stereo());
        driver.processAll (buffer, params);

        // The first half second is left out so that the filter's starting transient has died away.
        // The rest holds whole cycles of the frequencies used here (400 at 800 Hz, 100 at 200 Hz),
        // so the RMS does not depend on the phase. Spread or gain set in params would be measured
        // along with the filter.
        return ratioDb (rms (buffer.getReadPointer (0, n / 2), n / 2), rms (x.data() + n / 2, n / 2));
    }
} // namespace

//==============================================================================
TEST (TrackEngine, DefaultsAreTransparentOnEveryLayout)
{
    struct Case
    {
        const char* name;
        Set in, out;
    };

    const Case cases[] = {
        { "stereo", Set::stereo(), Set::stereo() },
        { "mono", Set::mono(), Set::mono() },
        { "mono to stereo", Set::mono(), Set::stereo() },
        { "5.1", Set::create5point1(), Set::create5point1() },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4() },
    };

    for (const auto& c : cases)
    {
        // The buffer gets the output's channel count, because the engine reads its input from the
        // same channels it writes to. The mono to stereo case therefore has two channels.
        auto buffer = makeNoise (c.out.size(), 4096, 1);
        const auto input = buffer;

        Driver driver (c.in, c.out);
        driver.processAll (buffer, Params());

        // A small tolerance instead of equality leaves room for rounding on the way through the
        // engine.
        EXPECT_LT (maxDifference (buffer, input), 1.0e-6) << c.name;
    }
}

// The squares of the two gains add up to 2 at every position. At the centre theta is pi/4 and both
// gains are 1; at 0.25 they are 1.307 and 0.541, and 1.707 + 0.293 = 2.
TEST (TrackEngine, PanFollowsAnEqualPowerLawThatIsUnityAtTheCentre)
{
    for (const auto pan : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        auto buffer = makeNoise (1, 2048, 2);
        // The third argument keeps the noise already in channel 0 while the second channel is
        // added. Copying it across makes left equal right, so there is no side signal and the pan
        // law acts on the mid alone.
        buffer.setSize (2, 2048, true);
        buffer.copyFrom (1, 0, buffer, 0, 0, 2048);
        const auto input = buffer;

        Driver driver (Set::stereo(), Set::stereo());
        driver.processAll (buffer, with ([pan] (Params& p) { p.pan = pan; }));

        const auto theta = pan * juce::MathConstants<double>::halfPi;
        const auto gainL = std::sqrt (2.0) * std::cos (theta);
        const auto gainR = std::sqrt (2.0) * std::sin (theta);

        // A stride of 97 is one more than six control steps of 16 samples, so the checks visit
        // each position within a step. Starting at sample 0 also demands that a fresh engine
        // begins at its target gains and does not glide towards them.
        for (int i = 0; i < 2048; i += 97)
        {
            EXPECT_NEAR (buffer.getSample (0, i), gainL * input.getSample (0, i), 1.0e-6) << "pan " << pan;
            EXPECT_NEAR (buffer.getSample (1, i), gainR * input.getSample (0, i), 1.0e-6) << "pan " << pan;
        }
    }
}

// Pan moves the mid alone and the side stays where it is. With left 0.6, right 0.2 and spread 2,
// the mid is 0.4 and the side 0.2: the left becomes 1.414 * 0.4 + 0.4 = 0.966 and the right -0.4.
TEST (TrackEngine, HardLeftLeavesOnlyTheNegatedSideOnTheRight)
{
    for (const auto spread : { 0.5f, 1.0f, 2.0f })
    {
        auto buffer = makeNoise (2, 2048, 3);
        const auto input = buffer;

        Driver driver (Set::stereo(), Set::stereo());
        driver.processAll (buffer, with ([spread] (Params& p) { p.pan = 0.0f; p.spread = spread; }));

        for (int i = 0; i < 2048; i += 89)
        {
            const auto mid = (input.getSample (0, i) + input.getSample (1, i)) * 0.5;
            const auto side = (input.getSample (0, i) - input.getSample (1, i)) * 0.5;
            EXPECT_NEAR (buffer.getSample (0, i), std::sqrt (2.0) * mid + spread * side, 1.0e-6);
            EXPECT_NEAR (buffer.getSample (1, i), -spread * side, 1.0e-6);
        }
    }
}

TEST (TrackEngine, SpreadScalesTheSideAndLeavesTheMid)
{
    for (const auto spread : { 0.0f, 0.5f, 1.5f, 2.0f, 3.0f })
    {
        auto buffer = makeNoise (2, 2048, 4);
        const auto input = buffer;

        Driver driver (Set::stereo(), Set::stereo());
        driver.processAll (buffer, with ([spread] (Params& p) { p.spread = spread; }));

        // The engine limits the spread to 2, so the request for 3 must give the same side gain as
        // 2.
        const auto applied = std::min (spread, 2.0f);
        for (int i = 0; i < 2048; i += 83)
        {
            const auto inMid = (input.getSample (0, i) + input.getSample (1, i)) * 0.5;
            const auto inSide = (input.getSample (0, i) - input.getSample (1, i)) * 0.5;
            // Splitting the output into mid and side again checks each path on its own; a
            // comparison of left and right would mix an error in one with the other.
            const auto outMid = (buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5;
            const auto outSide = (buffer.getSample (0, i) - buffer.getSample (1, i)) * 0.5;
            EXPECT_NEAR (outMid, inMid, 1.0e-6) << "spread " << spread;
            EXPECT_NEAR (outSide, applied * inSide, 1.0e-6) << "spread " << spread;
        }
    }
}

//==============================================================================
TEST (TrackEngine, SideHighPassMeetsItsCornerAndSlope)
{
    struct Case
    {
        int slopeIndex;
        float q;
        double cornerDb;  // the gain at the corner is the user's Q, except for first order
        int butterworthOrder; // 0: a resonant design, no Butterworth fall to compare
    };

    // At the corner the gain equals Q: 20 log10 (2) is 6.02 dB and 20 log10 (0.5) is -6.02 dB.
    // First order has no Q, so its corner stays at -3.01 dB even with q = 2. The last two rows
    // hold indices outside 0 to 5, which must act as the nearest valid slope: 9 as 5 and -3 as 0.
    const Case cases[] = {
        { 0, 0.70710677f, -3.01, 1 },
        { 1, 0.70710677f, -3.01, 2 },
        { 2, 0.70710677f, -3.01, 3 },
        { 3, 0.70710677f, -3.01, 4 },
        { 4, 0.70710677f, -3.01, 6 },
        { 5, 0.70710677f, -3.01, 8 },
        { 0, 2.0f, -3.01, 1 },
        { 1, 2.0f, 6.02, 0 },
        { 3, 0.5f, -6.02, 0 },
        { 5, 2.0f, 6.02, 0 },
        { 9, 0.70710677f, -3.01, 8 },
        { -3, 0.70710677f, -3.01, 1 },
    };

    constexpr double corner = 800.0;

    for (const auto& c : cases)
    {
        // One parameter set serves all three measurements, so the differences between them come
        // from the test frequency alone.
        const auto params = with ([&c] (Params& p) { p.hpfFreq = (float) corner; p.slopeIndex = c.slopeIndex; p.q = c.q; });

        EXPECT_NEAR (sideResponseDb (params, corner), c.cornerDb, 0.1) << "slope " << c.slopeIndex << " q " << c.q;

        if (c.butterworthOrder > 0)
        {
            // An order-n Butterworth falls 10 log10 ((1 + 4^2n) / (1 + 2^2n)) dB from half to a
            // quarter of its corner: 5.3 dB for n = 1, then within 0.2 dB of 6 n.
            const auto n2 = 2.0 * c.butterworthOrder;
            // For n = 2 this is 10 log10 (257 / 17) = 11.8 dB, and for n = 8 it is 48.2 dB. Taking
            // the fall between two frequencies cancels any constant gain.
            const auto expectedFall = 10.0 * std::log10 ((1.0 + std::pow (4.0, n2)) / (1.0 + std::pow (2.0, n2)));
            EXPECT_NEAR (sideResponseDb (params, corner / 2) - sideResponseDb (params, corner / 4), expectedFall, 0.2)
                << "slope " << c.slopeIndex << " q " << c.q;
            // This checks the formula and not the engine: the fall has to be near the nominal 6 dB
            // per octave and order. First order needs the wider margin, as 10 log10 (17 / 5) = 5.3
            // dB is 0.7 dB short of it.
            EXPECT_NEAR (expectedFall, 6.0 * c.butterworthOrder, c.butterworthOrder == 1 ? 0.7 : 0.25);
        }
    }
}

TEST (TrackEngine, SideHighPassLeavesTheMidAlone)
{
    // The sine lies more than three octaves below the 1000 Hz corner set below. At slope index 5,
    // an eighth-order filter, it would lose some 160 dB if the mid went through the filter too.
    const auto x = makeSine (100.0, 8192);
    juce::AudioBuffer<float> buffer (2, 8192);
    buffer.copyFrom (0, 0, x.data(), 8192);
    buffer.copyFrom (1, 0, x.data(), 8192);
    const auto input = buffer;

    Driver driver (Set::stereo(), Set::stereo());
    driver.processAll (buffer, with ([] (Params& p) { p.hpfFreq = 1000.0f; p.slopeIndex = 5; }));

    EXPECT_LT (maxDifference (buffer, input), 1.0e-6);
}

//==============================================================================
TEST (TrackEngine, GainMatchKeepsLoudnessAsTheSpreadChanges)
{
    struct Case
    {
        const char* name;
        float midAmount, sideAmount; // 0 = independent left and right noises
        float spread;
        double expectedDb;
    };

    // For independent channels mid and side carry half the energy each. Spread 0 leaves 0.5, so
    // the match adds 3.01 dB; spread 2 gives 0.5 + 4 * 0.5 = 2.5, so it takes off 3.98 dB. The
    // side-heavy mix drops to 0.09 / 1.09 of its energy, a loss of 10.8 dB, of which the match may
    // give back no more than 6.
    const Case cases[] = {
        { "uncorrelated noise at spread 0 rises 3 dB", 0.0f, 0.0f, 0.0f, 3.01 },
        { "uncorrelated noise at spread 200 % falls 4 dB", 0.0f, 0.0f, 2.0f, -3.98 },
        { "unchanged width keeps the level", 0.0f, 0.0f, 1.0f, 0.0 },
        { "a side-heavy mix at spread 0 stops at +6 dB", 0.3f, 1.0f, 0.0f, 6.0 },
        { "a pure side at spread 200 % stops at -6 dB", 0.0f, 1.0f, 2.0f, -6.0 },
    };

    // The gain match follows the signal's loudness over time, so three seconds pass before the
    // last one is measured.
    const auto n = (int) (4 * rate);
    const auto lastSecond = n - (int) rate;

    for (const auto& c : cases)
    {
        // A side amount of 0 selects two independent channels instead of a mid and side mix, as
        // such a mix without any side would not respond to the spread.
        const auto input = c.sideAmount > 0.0f ? midAndSide (c.midAmount, c.sideAmount, n) : makeNoise (2, n, 5);
        auto matched = input;
        auto plain = input;

        Driver matching (Set::stereo(), Set::stereo());
        matching.processAll (matched, with ([&c] (Params& p) { p.spread = c.spread; p.gainMatch = true; }));
        // The second run has the same spread without the match, so dividing by it removes the
        // level change of the spread itself and leaves the gain the match applied.
        Driver notMatching (Set::stereo(), Set::stereo());
        notMatching.processAll (plain, with ([&c] (Params& p) { p.spread = c.spread; }));

        const auto db = ratioDb (rms (matched.getReadPointer (0, lastSecond), n - lastSecond)
                                     + rms (matched.getReadPointer (1, lastSecond), n - lastSecond),
                                 rms (plain.getReadPointer (0, lastSecond), n - lastSecond)
                                     + rms (plain.getReadPointer (1, lastSecond), n - lastSecond));
        EXPECT_NEAR (db, c.expectedDb, 0.2) << c.name;
    }
}

TEST (TrackEngine, GainMatchHoldsAtTheLowestSampleRates)
{
    // Below about 3.4 kHz the K-weighting shelf lies past Nyquist; its design must stay stable.
    for (const auto sampleRate : { 1000.0, 2000.0, 3000.0, 8000.0 })
    {
        // The lengths scale with the rate, so each case gets four seconds to settle in: 4000
        // samples at 1000 Hz, the last 1000 of them measured.
        const auto n = (int) (4 * sampleRate);
        const auto lastSecond = n - (int) sampleRate;
        const auto input = makeNoise (2, n, 5);
        auto matched = input;
        auto plain = input;

        Driver matching (Set::stereo(), Set::stereo(), 512, sampleRate);
        matching.processAll (matched, with ([] (Params& p) { p.spread = 0.0f; p.gainMatch = true; }));
        Driver notMatching (Set::stereo(), Set::stereo(), 512, sampleRate);
        notMatching.processAll (plain, with ([] (Params& p) { p.spread = 0.0f; }));

        // Independent noises: spread 0 halves the energy, the gain match gives back 3 dB.
        EXPECT_NEAR (ratioDb (rms (matched.getReadPointer (0, lastSecond), n - lastSecond),
                              rms (plain.getReadPointer (0, lastSecond), n - lastSecond)),
                     3.01, 0.2)
            << sampleRate << " Hz";
    }
}

TEST (TrackEngine, LevelIsAppliedAndLimitedToSixDecibels)
{
    struct Case
    {
        float gainDb;
        double appliedDb;
    };

    // The requests of 12 dB and -80 dB lie beyond the range and must stop at its ends, 6 dB and
    // -60 dB; 6 dB is the upper end itself and -6 dB passes unchanged.
    for (const auto& c : { Case { 12.0f, 6.0 }, Case { 6.0f, 6.0 }, Case { -6.0f, -6.0 }, Case { -80.0f, -60.0 } })
    {
        auto buffer = makeNoise (2, 4096, 6);
        const auto input = buffer;

        Driver driver (Set::stereo(), Set::stereo());
        driver.processAll (buffer, with ([&c] (Params& p) { p.gainDb = c.gainDb; }, Params()));

        // The RMS starts at the first sample, so a level that faded in from unity would show, most
        // of all in the -60 dB case, where the whole output should be at a thousandth of the
        // input.
        EXPECT_NEAR (ratioDb (rms (buffer.getReadPointer (0), 4096), rms (input.getReadPointer (0), 4096)),
                     c.appliedDb, 0.01)
            << c.gainDb << " dB";
    }
}

//==============================================================================
TEST (TrackEngine, SwitchingTheSideFilterCrossfadesOverFortyMilliseconds)
{
    struct Case
    {
        const char* name;
        float fromFreq;
        int fromSlope;
        float toFreq;
        int toSlope;
    };

    // 20 Hz means filter off, so the first two rows fade between filtered and unfiltered side. The
    // third keeps the frequency, which leaves the slope as the sole cause of the crossfade.
    const Case cases[] = {
        { "on", 20.0f, 5, 1000.0f, 5 },
        { "off", 1000.0f, 5, 20.0f, 5 },
        { "new slope", 1000.0f, 1, 1000.0f, 5 },
    };

    constexpr int switchAt = 4800;
    constexpr int fadeLength = 1920; // 40 ms at 48 kHz
    // The tail after the switch is twice the fade's length, so its second half shows that nothing
    // of the old design is left in the output.
    const auto n = switchAt + 2 * fadeLength;
    const auto noise = makeNoise (1, n, 8);

    for (const auto& c : cases)
    {
        auto buffer = sideOnly (noise.getReadPointer (0), n);
        const auto before = with ([&c] (Params& p) { p.hpfFreq = c.fromFreq; p.slopeIndex = c.fromSlope; });
        const auto after = with ([&c] (Params& p) { p.hpfFreq = c.toFreq; p.slopeIndex = c.toSlope; });

        Driver driver (Set::stereo(), Set::stereo());
        // The two snapshots meet exactly at switchAt, which is also a multiple of the 16-sample
        // control step.
        driver.process (buffer, 0, switchAt, before);
        driver.process (buffer, switchAt, n - switchAt, after);

        // The old design runs on from the start, the new one starts clean at the switch.
        HighPassCascade oldFilter, newFilter;
        // The last argument turns the filter on. It is false for 20 Hz and true for 1000 Hz, so
        // the same code models the rows that start or end without a filter.
        designSidesHighPass (oldFilter, rate, c.fromFreq, c.fromSlope, before.q, c.fromFreq > 20.5f);
        designSidesHighPass (newFilter, rate, c.toFreq, c.toSlope, after.q, c.toFreq > 20.5f);

        auto worst = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto x = (double) noise.getSample (0, i);
            // The old filter is fed every sample, also after the switch, because during the fade
            // its output must carry on from an unbroken state.
            const auto oldOut = oldFilter.process (x);
            auto expected = oldOut;

            if (i >= switchAt)
            {
                const auto k = i - switchAt;
                // A linear fade whose two weights add up to 1: w is 1 at the switch, 0.75 after
                // 480 samples, and 0 from sample 1920 on.
                const auto w = k < fadeLength ? (double) (fadeLength - k) / fadeLength : 0.0;
                expected = newFilter.process (x) * (1.0 - w) + oldOut * w;
            }

            // The left channel is enough, since the input is pure side and the right is its
            // negation.
            worst = worse (worst, buffer.getSample (0, i) - expected);
        }

        EXPECT_LT (worst, 1.0e-5) << c.name;
    }
}

TEST (TrackEngine, BypassOnAndOffEndsExactlyAsNeverBypassed)
{
    // The mix must reach 1 exactly, not stall a float step short of it with the dry copy still
    // mixed in; settings without filter states show it sample for sample.
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // Pan, spread and level are all off their neutral values, so the processed signal differs
        // from the dry one and any remainder of the dry copy shows.
        const auto settings = with ([] (Params& p) { p.pan = 0.3f; p.spread = 1.4f; p.gainDb = -6.0f; });
        auto bypassed = settings;
        bypassed.bypass = true;

        // Whole blocks only: at 44.1 kHz this is 86 blocks or 44032 samples, slightly less than a
        // second.
        const auto blocks = (int) (sampleRate / 512); // a second
        auto never = makeNoise (2, 3 * blocks * 512, 21);
        auto onAndOff = never;

        Driver plainDriver (Set::stereo(), Set::stereo(), 512, sampleRate);
        Driver bypassDriver (Set::stereo(), Set::stereo(), 512, sampleRate);

        for (int b = 0; b < 3 * blocks; ++b)
        {
            plainDriver.process (never, b * 512, 512, settings);
            // Bypass is on for the middle third only. That leaves about a second for the mix to
            // reach dry and another for it to come back.
            bypassDriver.process (onAndOff, b * 512, 512, b >= blocks && b < 2 * blocks ? bypassed : settings);
        }

        // Asked with bypass off, the engine must report that it no longer needs the dry input,
        // which it can do only once the mix has arrived at fully processed.
        EXPECT_FALSE (bypassDriver.engine.needsDryCopy (false)) << sampleRate;
        const auto lastBlock = (3 * blocks - 1) * 512;
        // Just the last block is compared, when the mix has had its time to settle, and there the
        // two runs must be equal to the bit pattern's value, not merely close.
        EXPECT_EQ (maxDifference (never, onAndOff, lastBlock), 0.0) << sampleRate;
    }
}

TEST (TrackEngine, FrequencyChangesGlideInLogFrequencyWithoutCrossfade)
{
    constexpr int changeAt = 4800;
    constexpr int n = changeAt + 8000;
    const auto noise = makeNoise (1, n, 9);
    auto buffer = sideOnly (noise.getReadPointer (0), n);

    const auto low = with ([] (Params& p) { p.hpfFreq = 100.0f; p.slopeIndex = 3; });
    const auto high = with ([] (Params& p) { p.hpfFreq = 1000.0f; p.slopeIndex = 3; });

    Driver driver (Set::stereo(), Set::stereo());
    driver.process (buffer, 0, changeAt, low);
    // Blocks of 512 are whole multiples of the 16-sample glide step, so the steps stay in line
    // with the model below. The last block has 320 samples, which is still a multiple.
    for (int pos = changeAt; pos < n; pos += 512)
        driver.process (buffer, pos, std::min (512, n - pos), high);

    // One filter whose state runs on; every 16 samples the distance to 1000 Hz in log
    // frequency shrinks by 0.95, until it is within 0.01 Hz.
    HighPassCascade expected;
    designSidesHighPass (expected, rate, 100.0, 3, low.q, true);
    // The distance starts at ln (1000 / 100), so exp (-logDistance) is 0.1 and the model stands at
    // 100 Hz.
    auto logDistance = std::log (10.0);
    auto worst = 0.0;

    for (int i = 0; i < n; ++i)
    {
        if (i >= changeAt && (i - changeAt) % 16 == 0)
        {
            logDistance *= 0.95;
            // The first step takes the distance from 2.303 to 2.187 and the frequency from 100 to
            // 112.2 Hz. Equal ratios in log frequency make the glide fast at first and slow near
            // its target.
            auto f = 1000.0 * std::exp (-logDistance);
            // Without this landing the frequency would approach 1000 Hz without settling on it.
            // The condition is met after 241 steps, or 3856 samples, so the buffer also covers the
            // filter at rest.
            if (1000.0 - f < 0.01)
                f = 1000.0;
            designSidesHighPass (expected, rate, f, 3, low.q, true);
        }

        worst = worse (worst, buffer.getSample (0, i) - expected.process (noise.getSample (0, i)));
    }

    EXPECT_LT (worst, 1.0e-4);
}

//==============================================================================
TEST (TrackEngine, ChunkingInsideTheEngineIsInvisible)
{
    // Blocks of 1024 samples, each with its own snapshot: moves, switches and bypass.
    std::vector<Params> blocks;
    // The frequency is 300 Hz wherever a block in this list sets it, so the filter switches and
    // crossfades here but does not glide between two set frequencies.
    blocks.push_back (Params());
    blocks.push_back (with ([] (Params& p) { p.pan = 0.2f; p.spread = 1.8f; p.gainDb = -4.0f; }, Params()));
    blocks.push_back (with ([] (Params& p) { p.pan = 0.2f; p.spread = 0.3f; p.hpfFreq = 300.0f; }, Params()));
    blocks.push_back (with ([] (Params& p) { p.pan = 0.9f; p.hpfFreq = 300.0f; p.slopeIndex = 4; }, Params()));
    // Two bypassed blocks last 2048 samples, about 43 ms or nearly three time constants of the
    // bypass mix, so the next block turns the mix back before it has fully settled.
    blocks.push_back (with ([] (Params& p) { p.bypass = true; p.hpfFreq = 300.0f; p.slopeIndex = 4; }, Params()));
    blocks.push_back (with ([] (Params& p) { p.bypass = true; p.hpfFreq = 300.0f; p.slopeIndex = 4; }, Params()));
    blocks.push_back (with ([] (Params& p) { p.hpfFreq = 300.0f; p.slopeIndex = 4; p.gainMatch = false; }, Params()));
    blocks.push_back (with ([] (Params& p) { p.gainDb = 9.0f; }, Params()));

    // Frequency and Q glide in 16-sample steps from each chunk's start: only chunk
    // sizes that keep the steps aligned can hide them.
    auto glides = blocks;
    // These two follow each other, so the second makes frequency and Q glide together, from 700 to
    // 90 Hz and from 0.4 to 1.9.
    glides.push_back (with ([] (Params& p) { p.hpfFreq = 700.0f; p.q = 0.4f; }, Params()));
    glides.push_back (with ([] (Params& p) { p.hpfFreq = 90.0f; p.q = 1.9f; p.spread = 0.0f; }, Params()));

    struct Case
    {
        std::vector<int> chunkSizes; // cycled through
        bool withGlides;
    };

    // The rows with glides use multiples of 16 throughout, so each chunk ends on a step boundary.
    // The other rows cut steps at arbitrary places, down to single samples.
    const Case cases[] = {
        { { 1 }, false },
        { { 7, 100, 333 }, false },
        { { 1000, 13 }, false },
        { { 16, 48, 256 }, true },
        { { 512 }, true },
    };

    for (const auto& c : cases)
    {
        const auto& scenario = c.withGlides ? glides : blocks;
        const auto n = (int) scenario.size() * 1024;
        auto whole = makeNoise (2, n, 10);
        auto pieces = whole;

        // Both engines are prepared for 1024 samples, so the first can take a whole block at once
        // and the second can take any piece of it.
        Driver wholeDriver (Set::stereo(), Set::stereo(), 1024);
        Driver pieceDriver (Set::stereo(), Set::stereo(), 1024);
        size_t nextSize = 0;

        for (size_t b = 0; b < scenario.size(); ++b)
        {
            const auto blockStart = (int) b * 1024;
            wholeDriver.process (whole, blockStart, 1024, scenario[b]);

            for (int pos = blockStart; pos < blockStart + 1024;)
            {
                // The position in the list runs on across blocks, while a piece is cut at the
                // block's end so that it does not reach into the next snapshot. With { 1000, 13 }
                // the first block becomes 1000, 13 and 11, and the second starts with 13.
                const auto len = std::min (c.chunkSizes[nextSize++ % c.chunkSizes.size()], blockStart + 1024 - pos);
                pieceDriver.process (pieces, pos, len, scenario[b]);
                pos += len;
            }
        }

        EXPECT_LT (maxDifference (whole, pieces), 1.0e-5) << "chunks from " << c.chunkSizes.front();
        // The meters must also agree, although in the first row one engine was updated once per
        // block and the other 1024 times; their smoothing has to depend on samples and not on
        // calls.
        EXPECT_NEAR (wholeDriver.engine.levelDb, pieceDriver.engine.levelDb, 1.0e-3);
        EXPECT_NEAR (wholeDriver.engine.sideShare, pieceDriver.engine.sideShare, 1.0e-4);
    }
}

//==============================================================================
TEST (TrackEngine, ProcessesEveryLeftRightPairOfTheLayoutAndGivesTheRestLevelOnly)
{
    struct Case
    {
        const char* name;
        Set layout;
        std::vector<std::pair<int, int>> pairs;
        std::vector<int> levelOnly;
    };

    // Pairs are given by channel index and include heights and surrounds. The centre and LFE have
    // no partner and get the level only, as do all four discrete channels, which have no left or
    // right.
    const Case cases[] = {
        { "stereo", Set::stereo(), { { 0, 1 } }, {} },
        { "5.1", Set::create5point1(), { { 0, 1 }, { 4, 5 } }, { 2, 3 } },
        { "7.1 with side and rear surrounds", Set::create7point1(), { { 0, 1 }, { 6, 7 }, { 4, 5 } }, { 2, 3 } },
        { "7.1.4", Set::create7point1point4(), { { 0, 1 }, { 10, 11 }, { 4, 5 }, { 6, 7 }, { 8, 9 } }, { 2, 3 } },
        { "discrete quad", Set::discreteChannels (4), {}, { 0, 1, 2, 3 } },
    };

    // Spread 0 turns each pair into its mid; -6 dB shows where the level applies.
    const auto params = with ([] (Params& p) { p.spread = 0.0f; p.gainDb = -6.0f; });
    // About 0.501. A pair of 0.8 and 0.2 should come out as 0.2506 on both channels, while a
    // level-only channel at 0.8 becomes 0.401.
    const auto g = std::pow (10.0, -6.0 / 20.0);

    for (const auto& c : cases)
    {
        // Guards the table itself: pairs and single channels together must account for the
        // layout's channel count, for instance 3 * 2 + 2 = 8 in 7.1, or a channel would go
        // unchecked.
        ASSERT_EQ ((int) (c.pairs.size() * 2 + c.levelOnly.size()), c.layout.size()) << c.name;

        auto buffer = makeNoise (c.layout.size(), 2048, 13);
        const auto input = buffer;

        Driver driver (c.layout, c.layout);
        driver.processAll (buffer, params);

        for (const auto& [l, r] : c.pairs)
            for (int i = 0; i < 2048; i += 61)
            {
                const auto mid = g * (input.getSample (l, i) + input.getSample (r, i)) * 0.5;
                EXPECT_NEAR (buffer.getSample (l, i), mid, 1.0e-6) << c.name << " pair " << l << "/" << r;
                EXPECT_NEAR (buffer.getSample (r, i), mid, 1.0e-6) << c.name << " pair " << l << "/" << r;
            }

        for (const auto ch : c.levelOnly)
            for (int i = 0; i < 2048; i += 61)
                EXPECT_NEAR (buffer.getSample (ch, i), g * input.getSample (ch, i), 1.0e-6) << c.name << " channel " << ch;
    }
}

TEST (TrackEngine, MonoLayoutsAreRecognised)
{
    struct Case
    {
        const char* name;
        Set in, out;
        bool monoInOut, monoToStereo;
    };

    const Case cases[] = {
        { "mono", Set::mono(), Set::mono(), true, false },
        { "mono to stereo", Set::mono(), Set::stereo(), false, true },
        { "stereo", Set::stereo(), Set::stereo(), false, false },
        { "5.1", Set::create5point1(), Set::create5point1(), false, false },
    };

    for (const auto& c : cases)
    {
        TrackEngine engine;
        // The flags have to follow from prepare alone, before any audio is rendered. Mono to
        // stereo must not count as mono in and out, since it can be panned.
        engine.prepare (rate, 512, c.in, c.out);
        EXPECT_EQ (engine.monoInOut, c.monoInOut) << c.name;
        EXPECT_EQ (engine.monoToStereo, c.monoToStereo) << c.name;
    }
}

TEST (TrackEngine, MonoTrackGetsOnlyLevelAndBypass)
{
    auto buffer = makeNoise (1, (int) rate, 14);
    const auto input = buffer;
    // Each of these would alter a stereo signal, yet on a mono track the result must be the input
    // times the level gain; hard left, for instance, must not add its factor of 1.414.
    const auto everything = with ([] (Params& p) {
        p.pan = 0.0f;
        p.spread = 0.0f;
        p.hpfFreq = 1000.0f;
        p.slopeIndex = 5;
        p.gainMatch = true;
        p.gainDb = -6.0f;
    });

    Driver driver (Set::mono(), Set::mono());
    const auto half = (int) rate / 2;
    driver.process (buffer, 0, half, everything);

    auto bypassed = everything;
    bypassed.bypass = true;
    // The second half goes in with bypass on, which must remove the level as well. The check
    // begins 12000 samples later, or 250 ms: after more than 16 time constants the remaining share
    // of the processed signal is below 1e-7.
    driver.process (buffer, half, half, bypassed);

    const auto g = std::pow (10.0, -6.0 / 20.0);
    for (int i = 0; i < half; i += 71)
        EXPECT_NEAR (buffer.getSample (0, i), g * input.getSample (0, i), 1.0e-6);

    // The bypass mix settles within a few of its 15 ms time constants.
    for (int i = half + 12000; i < 2 * half; i += 71)
        EXPECT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1.0e-6);
}

TEST (TrackEngine, MonoToStereoPansTheCopiedInput)
{
    auto buffer = makeNoise (1, 2048, 15);
    const auto input = buffer;
    buffer.setSize (2, 2048, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, 2048); // the callback's copy to both outputs

    Driver driver (Set::mono(), Set::stereo());
    // Both channels are equal, so there is no side and hard left leaves the right channel silent.
    // A stereo input would keep its negated side there.
    driver.processAll (buffer, with ([] (Params& p) { p.pan = 0.0f; }));

    for (int i = 0; i < 2048; i += 67)
    {
        EXPECT_NEAR (buffer.getSample (0, i), std::sqrt (2.0) * input.getSample (0, i), 1.0e-6);
        EXPECT_NEAR (buffer.getSample (1, i), 0.0, 1.0e-6);
    }
}

//==============================================================================
TEST (TrackEngine, MetersShowLevelAndSideShareAndKeepTheShareInSilence)
{
    struct Case
    {
        float left, right;
        double levelDb;
        float sideShare;
    };

    // The level is that of the mono sum, not of the single channels: 0.5 and 0 give a mid of 0.25,
    // or -12.04 dB, and opposite channels cancel down to the floor of -120 dB. The share is 0 for
    // no side, 0.5 for equal mid and side, and 1 for side alone.
    const Case cases[] = {
        { 0.5f, 0.5f, -6.02, 0.0f },
        { 0.5f, 0.0f, -12.04, 0.5f },
        { 0.5f, -0.5f, -120.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        TrackEngine engine;
        engine.prepare (rate, 480, Set::stereo(), Set::stereo());

        juce::AudioBuffer<float> chunk (2, 480);
        juce::FloatVectorOperations::fill (chunk.getWritePointer (0), c.left, 480);
        juce::FloatVectorOperations::fill (chunk.getWritePointer (1), c.right, 480);
        // 200 chunks of 480 samples are two seconds, enough for the smoothed meters to come to
        // rest on the constant input.
        for (int k = 0; k < 200; ++k)
            engine.updateMeters (chunk, 480, 2);

        EXPECT_NEAR (engine.levelDb, c.levelDb, 0.05);
        EXPECT_NEAR (engine.sideShare, c.sideShare, 1.0e-3);

        chunk.clear();
        // Ten seconds of silence bring the level down to exactly -120 dB. Silence has neither mid
        // nor side to take a share of, so the last share has to stay.
        for (int k = 0; k < 1000; ++k)
            engine.updateMeters (chunk, 480, 2);

        EXPECT_EQ (engine.levelDb, -120.0f);
        EXPECT_NEAR (engine.sideShare, c.sideShare, 1.0e-3);
    }
}

TEST (TrackEngine, SideShareComesFromTheFrontPair)
{
    TrackEngine engine;
    engine.prepare (rate, 480, Set::create7point1(), Set::create7point1());

    juce::AudioBuffer<float> chunk (8, 480);
    chunk.clear();
    // The front pair is pure mid and another pair of equal strength is pure side. If the meter
    // took in all pairs, the share would be well above 0.
    juce::FloatVectorOperations::fill (chunk.getWritePointer (0), 0.5f, 480);
    juce::FloatVectorOperations::fill (chunk.getWritePointer (1), 0.5f, 480);
    juce::FloatVectorOperations::fill (chunk.getWritePointer (6), 0.5f, 480); // rear surrounds, pure side
    juce::FloatVectorOperations::fill (chunk.getWritePointer (7), -0.5f, 480);

    for (int k = 0; k < 200; ++k)
        engine.updateMeters (chunk, 480, 8);

    EXPECT_NEAR (engine.sideShare, 0.0f, 1.0e-6);
}

//==============================================================================
TEST (TrackEngine, RecoversFromNonFiniteInputWithinOneControlStep)
{
    struct Case
    {
        const char* name;
        float badValue;
        Set layout;
        int channel;
        bool switchFilterAtTheBadBlock; // a crossfade is running when the bad sample comes
        // The default keeps the rows short; only the last one sets another slope.
        int slopeIndex = 5;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const Case cases[] = {
        { "NaN on the left", nan, Set::stereo(), 0, false },
        { "infinity on the right", inf, Set::stereo(), 1, false },
        { "minus infinity", -inf, Set::stereo(), 0, false },
        { "NaN during a crossfade", nan, Set::stereo(), 0, true },
        { "NaN on a surround", nan, Set::create5point1(), 5, false },
        { "NaN on the centre", nan, Set::create5point1(), 2, false },
        { "infinity with the side filter at 6 dB/oct", inf, Set::stereo(), 0, false, 0 },
    };

    // 9600 is a multiple of 16, so the bad sample is the first of its control step and the whole
    // step may be lost with it.
    constexpr int badAt = 9600;
    const auto n = (int) rate;

    // Runs all cases on each stereo kernel, as each has its own code that must recover; the trace
    // names the one that failed.
    forEachPairKernel ([&] (const char* kernel)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (kernel);
            auto clean = makeNoise (c.layout.size(), n, 16);
            auto buffer = clean;
            buffer.setSample (c.channel, badAt, c.badValue);

            const auto on = with ([&c] (Params& p) { p.hpfFreq = 200.0f; p.slopeIndex = c.slopeIndex; p.spread = 1.6f; }, Params());
            auto early = on;
            // Starting with the filter off makes it switch on at the bad block. The bad sample
            // then comes 384 samples into a crossfade of 1920, when both designs are running.
            if (c.switchFilterAtTheBadBlock)
                early.hpfFreq = 20.0f;

            Driver driver (c.layout, c.layout);
            // A second engine gets the same parameters and the same noise without the bad sample,
            // which gives the level to return to.
            Driver cleanDriver (c.layout, c.layout);
            // Integer division rounds down to the start of the block that holds the bad sample:
            // 9600 / 512 is 18, and 18 * 512 = 9216.
            const auto badBlock = badAt / 512 * 512;

            for (int pos = 0; pos < n; pos += 512)
            {
                const auto& params = pos < badBlock ? early : on;
                driver.process (buffer, pos, std::min (512, n - pos), params);
                cleanDriver.process (clean, pos, std::min (512, n - pos), params);
            }

            // The step holding the bad sample may be lost; everything after it is finite.
            EXPECT_TRUE (allFinite (buffer, badAt + 16, n - badAt - 16)) << c.name;
            // Smoothed values feed on their own past, so one non-finite update would otherwise
            // stay in the meters for good.
            EXPECT_TRUE (std::isfinite (driver.engine.levelDb)) << c.name;
            EXPECT_TRUE (std::isfinite (driver.engine.sideShare)) << c.name;

            // And the track sounds as before once the gain match has caught up again.
            const auto tail = n - n / 4;
            // The last quarter starts at sample 36000, more than half a second after the bad
            // sample. Levels are compared and not samples, because the gain match may still differ
            // slightly between the two runs.
            for (int ch = 0; ch < c.layout.size(); ++ch)
                EXPECT_NEAR (ratioDb (rms (buffer.getReadPointer (ch, tail), n / 4), rms (clean.getReadPointer (ch, tail), n / 4)),
                             0.0, 0.5)
                    << c.name << " channel " << ch;
        }
    });
}

TEST (TrackEngine, PrepareClearsTheDryBuffer)
{
    TrackEngine engine;
    engine.prepare (rate, 256, Set::stereo(), Set::stereo());
    // NaN survives a multiplication by 0, so it can disappear only if prepare really overwrites
    // the samples. The second prepare has the same size, which rules out relying on a change of
    // size to clear them.
    for (int c = 0; c < engine.dryBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (engine.dryBuffer.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), 256);

    engine.prepare (rate, 256, Set::stereo(), Set::stereo());

    EXPECT_EQ (engine.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ (engine.dryBuffer.getNumSamples(), 256);
    EXPECT_EQ (engine.dryBuffer.findMinMax (0, 0, 256), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (engine.dryBuffer.findMinMax (1, 0, 256), juce::Range<float> (0.0f, 0.0f));
}

TEST (TrackEngine, APrepareAtAnotherRateGivesWhatAFreshEngineGives)
{
    // Nothing of the first rate may carry over: the filters' designs, the K-weighting the
    // stereo kernel keeps, the states.
    forEachPairKernel ([] (const char* kernel)
    {
        SCOPED_TRACE (kernel);
        Params params;
        params.spread = 1.6f; // the gain match then has work to do
        params.hpfFreq = 150.0f;
        params.slopeIndex = 5;

        Driver reused (Set::stereo(), Set::stereo(), 512, 44100.0);
        auto before = makeNoise (2, 2048, 21);
        // Leaves filter states, smoothed values and the designs for 44.1 kHz in the engine before
        // it is prepared again.
        reused.processAll (before, params);
        // Prepares the engine inside the driver directly, with the driver's block size of 512, so
        // both drivers feed their engines the same chunks afterwards.
        reused.engine.prepare (96000.0, 512, Set::stereo(), Set::stereo());

        Driver fresh (Set::stereo(), Set::stereo(), 512, 96000.0);
        auto a = makeNoise (2, 8192, 22);
        auto b = a;
        reused.processAll (a, params);
        fresh.processAll (b, params);

        // Exact equality is fair here: two engines in the same state do the same arithmetic on the
        // same input, so any difference comes from something left over.
        EXPECT_EQ (maxDifference (a, b), 0.0f);
    });
}

TEST (TrackEngine, StaleDrySamplesAreNeverMixedIn)
{
    // Once the mix has settled at fully processed the callback stops copying the dry
    // input; whatever the dry buffer still holds must not reach the output.
    auto buffer = makeNoise (2, 4096, 17);
    Driver driver (Set::stereo(), Set::stereo());
    driver.processAll (buffer, Params());
    // The case depends on this: while the mix is still moving, the engine has a rightful need of
    // the dry samples.
    ASSERT_FALSE (driver.engine.needsDryCopy (false));

    // NaN times 0 is still NaN, so the engine has to leave the dry buffer out altogether; mixing
    // it in with a weight of 0 would spoil the output.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (driver.engine.dryBuffer.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), 512);

    auto chunk = makeNoise (2, 512, 18);
    const auto input = chunk;
    // Calls render directly, so no copy of the input replaces the NaNs first. Default parameters
    // are transparent, so the input itself is the expected output.
    driver.engine.render (chunk, Params(), 512);

    EXPECT_LT (maxDifference (chunk, input), 1.0e-6);
}

TEST (TrackEngine, RefusesChunksItWasNotPreparedFor)
{
    TrackEngine engine;
    engine.prepare (rate, 256, Set::create5point1(), Set::create5point1());

    // The first buffer has the right channels but twice the prepared length; the second has the
    // right length but two of the six channels. Each breaks just one condition.
    auto tooLong = makeNoise (6, 512, 19);
    auto tooFewChannels = makeNoise (2, 256, 20);
    const auto longInput = tooLong;
    const auto narrowInput = tooFewChannels;

    // At -20 dB any sample that was processed would shrink to a tenth, so even a partly rendered
    // chunk would show.
    const auto params = with ([] (Params& p) { p.gainDb = -20.0f; });
    engine.render (tooLong, params, 512);
    engine.render (tooFewChannels, params, 256);

    // A refused chunk must come back exactly as it went in, neither cleared nor processed up to
    // the prepared length.
    EXPECT_EQ (maxDifference (tooLong, longInput), 0.0);
    EXPECT_EQ (maxDifference (tooFewChannels, narrowInput), 0.0);
}
