// The fast engine against the reference model (the engine as it was before it was made
// fast, tests/engine/ReferenceEngine), on noise with every parameter moving; and the stereo
// pair's AVX2 kernel against the engine's SSE2 code on the same input.

#include <gtest/gtest.h>

#include "EngineTestSignals.h"
#include "ReferenceEngine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

using namespace engine_test;
using Set = juce::AudioChannelSet;

namespace
{
    reference::TrackEngine::BlockParams toReference (const TrackEngine::BlockParams& p)
    {
        reference::TrackEngine::BlockParams r;
        r.pan = p.pan;
        r.spread = p.spread;
        r.gainDb = p.gainDb;
        r.hpfFreq = p.hpfFreq;
        r.slopeIndex = p.slopeIndex;
        r.q = p.q;
        r.gainMatch = p.gainMatch;
        r.bypass = p.bypass;
        return r;
    }

    /** Host blocks of uneven sizes, each with new values: every slope in turn with the gain
        match on and off, the filter switching off and on, a bypass long enough to settle
        and short ones that turn back halfway. */
    struct Scenario
    {
        std::vector<int> sizes;
        std::vector<TrackEngine::BlockParams> params;

        int totalSamples() const { return std::accumulate (sizes.begin(), sizes.end(), 0); }
    };

    // Whole and short control steps, and a step cut by the block's end.
    constexpr int unevenBlockSizes[] = { 512, 512, 100, 1, 333, 512, 17, 512, 64 };

    Scenario makeScenario (int numBlocks)
    {
        Scenario s;
        juce::Random random (42);
        const auto& sizes = unevenBlockSizes;

        for (int b = 0; b < numBlocks; ++b)
        {
            TrackEngine::BlockParams p;
            p.pan = random.nextFloat();
            p.spread = 2.2f * random.nextFloat();
            p.gainDb = -30.0f + 40.0f * random.nextFloat();
            p.hpfFreq = b % 25 < 3 ? 20.0f : 21.0f + 1500.0f * random.nextFloat() * random.nextFloat();
            p.slopeIndex = (b / 6) % 6;
            p.q = 0.1f + 1.9f * random.nextFloat();
            p.gainMatch = (b / 20) % 2 == 0;
            p.bypass = (b >= 60 && b < 80) || b == 120 || b == 150 || b == 151;

            s.sizes.push_back (sizes[b % (int) std::size (sizes)]);
            s.params.push_back (p);
        }

        return s;
    }

    /** Parameters that jump and then hold for several blocks, so that the smoothers, the
        glide and the pan come to rest and stay there, between slow pan sweeps. */
    Scenario makeRestingScenario()
    {
        Scenario s;

        // 24 blocks (a quarter of a second) are long enough for the pan to stop moving.
        for (int b = 0; b < 200; ++b)
        {
            const auto stretch = b / 24;
            TrackEngine::BlockParams p;
            p.pan = stretch % 3 == 2 ? 0.3f + 0.002f * (float) (b % 24) : 0.1f + 0.8f * (float) ((stretch * 5) % 7) / 6.0f;
            p.spread = stretch % 2 == 0 ? 1.4f : 0.6f;
            p.gainDb = (float) ((stretch * 3) % 5) * 2.0f - 4.0f;
            p.hpfFreq = stretch % 4 == 3 ? 20.0f : 60.0f + 200.0f * (float) (stretch % 5);
            p.slopeIndex = 5;
            s.sizes.push_back (b % 3 == 0 ? 511 : 512);
            s.params.push_back (p);
        }

        return s;
    }

    /** The same parameters for every block, in blocks of uneven sizes. */
    Scenario makeStillScenario (const TrackEngine::BlockParams& p, int numBlocks = 120)
    {
        Scenario s;

        for (int b = 0; b < numBlocks; ++b)
        {
            s.sizes.push_back (unevenBlockSizes[b % (int) std::size (unevenBlockSizes)]);
            s.params.push_back (p);
        }

        return s;
    }

    /** How many floats lie between a and b: 0 when they are equal, 1 for neighbours. */
    std::int64_t floatStepsBetween (float a, float b)
    {
        if (std::isnan (a) || std::isnan (b))
            return std::numeric_limits<std::int64_t>::max();

        // The bit patterns in the order of the values they stand for, both zeros at 0.
        const auto ordered = [] (float x)
        {
            std::int32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : (std::int64_t) bits;
        };

        return std::abs (ordered (a) - ordered (b));
    }

    struct Case
    {
        const char* name;
        Set in, out;
        double sampleRate;
    };

    /** Runs both engines through the scenario, checking the meters after every block, and
        gives the largest output difference in dB relative to the output's RMS. */
    double worstDifferenceDb (const Case& c, const Scenario& scenario)
    {
        const auto n = scenario.totalSamples();
        const auto input = makeNoise (c.out.size(), n, 7);
        auto fast = input;
        auto model = input;

        BasicDriver<TrackEngine> fastDriver (c.in, c.out, 512, c.sampleRate);
        BasicDriver<reference::TrackEngine> modelDriver (c.in, c.out, 512, c.sampleRate);

        for (size_t b = 0, pos = 0; b < scenario.sizes.size(); pos += (size_t) scenario.sizes[b++])
        {
            fastDriver.process (fast, (int) pos, scenario.sizes[b], scenario.params[b]);
            modelDriver.process (model, (int) pos, scenario.sizes[b], toReference (scenario.params[b]));

            EXPECT_NEAR (fastDriver.engine.levelDb, modelDriver.engine.levelDb, 1.0e-4) << c.name << " block " << b;
            EXPECT_NEAR (fastDriver.engine.sideShare, modelDriver.engine.sideShare, 1.0e-6) << c.name << " block " << b;

            if (std::abs (fastDriver.engine.levelDb - modelDriver.engine.levelDb) > 1.0e-4
                || std::abs (fastDriver.engine.sideShare - modelDriver.engine.sideShare) > 1.0e-6)
                return 0.0;
        }

        auto sumSquares = 0.0;
        auto worst = 0.0;

        for (int ch = 0; ch < model.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                sumSquares += (double) model.getSample (ch, i) * model.getSample (ch, i);
                worst = worse (worst, (double) fast.getSample (ch, i) - model.getSample (ch, i));
            }

        const auto outputRms = std::sqrt (sumSquares / ((double) n * model.getNumChannels()));
        EXPECT_GT (outputRms, 0.01) << c.name;

        return worst > 0.0 ? ratioDb (worst, outputRms) : -400.0;
    }
    /** Every case through the scenario on each stereo kernel: the output within -100 dB of
        the reference model's, each margin recorded with the kernel's name and the prefix. */
    template <size_t NumCases>
    void expectEquivalent (const Case (&cases)[NumCases], const Scenario& scenario, const char* prefix)
    {
        forEachPairKernel ([&] (const char* kernel)
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (kernel);
                const auto worstDb = worstDifferenceDb (c, scenario);
                EXPECT_LT (worstDb, -100.0) << c.name;

                const auto key = juce::String (kernel) + "_" + prefix + juce::String (c.name).replace (" ", "_");
                ::testing::Test::RecordProperty (key.toStdString(), juce::String (worstDb, 1).toStdString());
            }
        });
    }
} // namespace

TEST (TrackEngineEquivalence, MatchesTheReferenceModelWithEveryParameterMoving)
{
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), 48000.0 },
        { "stereo at 96 kHz", Set::stereo(), Set::stereo(), 96000.0 },
        { "mono", Set::mono(), Set::mono(), 48000.0 },
        { "mono to stereo", Set::mono(), Set::stereo(), 44100.0 },
        { "5.1", Set::create5point1(), Set::create5point1(), 48000.0 },
        { "7.1", Set::create7point1(), Set::create7point1(), 48000.0 },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4(), 48000.0 },
    };

    expectEquivalent (cases, makeScenario (200), "");
}

TEST (TrackEngineEquivalence, MatchesTheReferenceModelAsParametersComeToRest)
{
    // What is worked out once and kept while a value rests (the pan gains, the level) must
    // follow when it moves again.
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), 48000.0 },
        { "stereo at 44.1 kHz", Set::stereo(), Set::stereo(), 44100.0 },
        { "5.1", Set::create5point1(), Set::create5point1(), 48000.0 },
    };

    expectEquivalent (cases, makeRestingScenario(), "resting_");
}

TEST (TrackEngineEquivalence, MetersMatchTheReferenceModelForEveryChannelCount)
{
    // The meters read as many channels as they are told, and the first pair whenever the
    // chunk has it; runs longer than a control step, and odd ones.
    for (const auto& layout : { Set::mono(), Set::stereo(), Set::create5point1() })
    {
        for (int numChannels = 0; numChannels <= layout.size(); ++numChannels)
        {
            TrackEngine fast;
            reference::TrackEngine model;
            fast.prepare (48000.0, 512, layout, layout);
            model.prepare (48000.0, 512, layout, layout);

            for (const auto numSamples : { 700, 1, 17, 512 })
            {
                const auto chunk = makeNoise (layout.size(), numSamples, numSamples + numChannels);
                fast.updateMeters (chunk, numSamples, numChannels);
                model.updateMeters (chunk, numSamples, numChannels);

                ASSERT_NEAR (fast.levelDb, model.levelDb, 1.0e-4) << layout.getDescription() << ", " << numChannels;
                ASSERT_NEAR (fast.sideShare, model.sideShare, 1.0e-6) << layout.getDescription() << ", " << numChannels;
            }
        }
    }
}

TEST (TrackEngineEquivalence, WideKernelGivesTheSse2SamplesWithinAFloatStep)
{
    if (! singlePairKernel::processorHasIt())
        GTEST_SKIP() << "this processor has no AVX2 and FMA, so there is no kernel to compare";

    // The kernel's multiply-adds round once where the SSE2 code rounds twice, so the two
    // may part by a float step where a sample lies close to a rounding boundary; anything
    // more, or often, is a fault in one of them.
    struct KernelCase
    {
        juce::String name;
        Set in;
        double sampleRate;
        Scenario scenario;
    };

    std::vector<KernelCase> cases;

    for (int slope = 0; slope < 6; ++slope)
    {
        for (const auto gainMatch : { true, false })
        {
            TrackEngine::BlockParams p;
            p.pan = 0.2f + 0.12f * (float) slope;
            p.spread = gainMatch ? 1.7f : 0.4f;
            p.gainDb = -4.0f + (float) slope;
            p.hpfFreq = 60.0f + 150.0f * (float) slope;
            p.slopeIndex = slope;
            p.q = 0.5f + 0.2f * (float) slope;
            p.gainMatch = gainMatch;
            cases.push_back ({ "still, slope " + juce::String (slope) + (gainMatch ? ", gain match" : ", no gain match"),
                               Set::stereo(), 48000.0, makeStillScenario (p) });
        }
    }

    TrackEngine::BlockParams filterOff;
    filterOff.pan = 0.6f;
    filterOff.spread = 2.0f;
    filterOff.hpfFreq = 20.0f;
    cases.push_back ({ "still, side filter off", Set::stereo(), 44100.0, makeStillScenario (filterOff) });
    cases.push_back ({ "every parameter moving", Set::stereo(), 48000.0, makeScenario (200) });
    cases.push_back ({ "parameters coming to rest, 96 kHz", Set::stereo(), 96000.0, makeRestingScenario() });
    cases.push_back ({ "mono to stereo, every parameter moving", Set::mono(), 44100.0, makeScenario (200) });

    std::int64_t allSamples = 0, allDiffering = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto n = c.scenario.totalSamples();
        auto onSse2 = makeNoise (2, n, 5);

        if (c.in == Set::mono())
            onSse2.copyFrom (1, 0, onSse2, 0, 0, n); // as the processor feeds a mono input

        auto onWide = onSse2;
        BasicDriver<TrackEngine> sse2 (c.in, Set::stereo(), 512, c.sampleRate);
        BasicDriver<TrackEngine> wide (c.in, Set::stereo(), 512, c.sampleRate);

        for (size_t b = 0, pos = 0; b < c.scenario.sizes.size(); pos += (size_t) c.scenario.sizes[b++])
        {
            singlePairKernel::allow (false);
            sse2.process (onSse2, (int) pos, c.scenario.sizes[b], c.scenario.params[b]);
            singlePairKernel::allow (true);
            wide.process (onWide, (int) pos, c.scenario.sizes[b], c.scenario.params[b]);

            ASSERT_NEAR (wide.engine.levelDb, sse2.engine.levelDb, 1.0e-5) << "block " << b;
            ASSERT_NEAR (wide.engine.sideShare, sse2.engine.sideShare, 1.0e-6) << "block " << b;
        }

        std::int64_t mostSteps = 0, differing = 0;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto steps = floatStepsBetween (onWide.getSample (ch, i), onSse2.getSample (ch, i));
                mostSteps = std::max (mostSteps, steps);
                differing += steps > 0 ? 1 : 0;
            }
        }

        EXPECT_LE (mostSteps, 1);
        EXPECT_LE (differing, 2 * n / 10000) << "samples differing of " << 2 * n;
        EXPECT_GT (rms (onWide.getReadPointer (0), n), 0.01);

        allSamples += 2 * n;
        allDiffering += differing;
    }

    ::testing::Test::RecordProperty ("wide_kernel_samples_differing",
                                     (juce::String (allDiffering) + " of " + juce::String (allSamples)).toStdString());
}
