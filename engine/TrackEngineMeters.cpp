// The meters: the output's level and the first pair's mid and side energies, followed two
// samples at a time (MeterChains), with the next step's smoothing run beside them in the
// chunk loop; publishMeters turns them into levelDb and sideShare. The AVX2 kernel
// (SinglePairKernelWide.cpp) follows the same meters for a lone pair.

#include "engine/TrackEngineStepValues.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    /** The level follower in both lanes, and the first pair's mid and side followers, two
        samples at a time so that a sample waits on half a chain of dependent steps.
        The level rises faster than it falls, so its next value is the larger of its rise
        and fall steps c v + (1 - c) x; two samples on it is the largest of three lines in
        v (rising twice, falling twice, or one of each in either order), whose offsets
        come from the samples alone. The mid and side rise and fall alike: two samples on,
        c^2 v plus the samples' shares. The inputs are four times the squares, (l + r)^2
        rather than ((l + r) / 2)^2, and the shares a quarter: the same products exactly. */
    struct MeterChains
    {
        using Follower = TrackEngine::EnergyFollower;

        MeterChains (const Follower& levelFollower, const Follower& mid, const Follower& side) noexcept
        {
            jassert (levelFollower.riseCoefficient <= levelFollower.fallCoefficient);
            jassert (mid.riseCoefficient == mid.fallCoefficient && side.riseCoefficient == side.fallCoefficient);

            const auto one = Double2::broadcast (1.0);
            const auto quarter = Double2::broadcast (0.25);
            const auto rise = Double2::broadcast (levelFollower.riseCoefficient);
            const auto fall = Double2::broadcast (levelFollower.fallCoefficient);
            const auto riseThenFall = Double2::of (levelFollower.riseCoefficient, levelFollower.fallCoefficient);
            const auto fallThenRise = swapLanes (riseThenFall);

            level = Double2::broadcast (levelFollower.value);
            levelStep = riseThenFall;
            levelShare = (one - levelStep) * quarter;
            levelSlopes = levelStep * levelStep;
            mixedSlope = rise * fall;
            levelFirstShares = levelStep * levelShare;
            mixedFirstShares = levelStep * (one - fallThenRise) * quarter;

            midSide = Double2::of (mid.value, side.value);
            midSideStep = Double2::of (mid.riseCoefficient, side.riseCoefficient);
            midSideShare = (one - midSideStep) * quarter;
            midSideSlope = midSideStep * midSideStep;
            midSideFirstShare = midSideStep * midSideShare;
        }

        /** (l + r)^2 and (l - r)^2 of one sample of the pair. */
        static Double2 midSideSquares (const float* l, const float* r) noexcept
        {
            const auto lr = Double2::fromFloats (l, r);
            const auto rl = swapLanes (lr);
            const auto sumAndDifference = lowLanes (lr + rl, lr - rl);
            return sumAndDifference * sumAndDifference;
        }

        /** The same for two samples, the first in lane 0: sums and differences squared. */
        static void midSideSquares (const float* l, const float* r, Double2& sums, Double2& differences) noexcept
        {
            const auto left = Double2::fromFloats (l, l + 1);
            const auto right = Double2::fromFloats (r, r + 1);
            sums = (left + right) * (left + right);
            differences = (left - right) * (left - right);
        }

        /** x: the level's input in both lanes. */
        void stepLevel (Double2 x) noexcept
        {
            const auto steps = levelStep * level + levelShare * x;
            level = max (steps, swapLanes (steps));
        }

        /** Two samples, each input in both lanes. */
        void stepLevel (Double2 x1, Double2 x2) noexcept
        {
            // Rising twice in lane 0, falling twice in lane 1; rising and falling in either order.
            const auto second = levelShare * x2;
            const auto ends = levelFirstShares * x1 + second;
            const auto mixed = mixedFirstShares * x1 + second;
            const auto best = max (levelSlopes * level + ends,
                                   mixedSlope * level + max (mixed, swapLanes (mixed)));
            level = max (best, swapLanes (best));
        }

        void stepMidSide (Double2 squares) noexcept
        {
            midSide = midSideStep * midSide + midSideShare * squares;
        }

        void stepMidSide (Double2 squares1, Double2 squares2) noexcept
        {
            midSide = midSideSlope * midSide + (midSideFirstShare * squares1 + midSideShare * squares2);
        }

        Double2 level, levelStep, levelShare, levelSlopes, mixedSlope, levelFirstShares, mixedFirstShares;
        Double2 midSide, midSideStep, midSideShare, midSideSlope, midSideFirstShare;
    };
} // namespace

//==============================================================================
void TrackEngine::updateMeters (const juce::AudioBuffer<float>& chunk, int numSamples, int numChannels) noexcept
{
    meterSamples (chunk.getArrayOfReadPointers(),
                  std::min (numChannels, chunk.getNumChannels()),
                  chunk.getNumChannels(),
                  0,
                  std::min (numSamples, chunk.getNumSamples()),
                  nullptr,
                  0);
    publishMeters();
}

void TrackEngine::meterSamples (const float* const* channels, int numChannels, int numAvailable,
                                int start, int numSamples, StepValues* smoothInto, int numToSmooth) noexcept
{
    const auto left = groups[0].left[0];
    const auto right = groups[0].right[0];
    const auto hasPair = numPairs > 0 && left < numAvailable && right < numAvailable;

    // When the pair is the whole output, the mean of the channels is its mid.
    const auto pairIsEverything = hasPair && numChannels == 2 && left == 0 && right == 1;
    // Twice the mean, as the chains take four times the squares.
    const auto scale = 2.0 / (double) juce::jlimit (1, 2, numChannels);

    MeterChains chains (levelFollower, midFollower, sideFollower);
    SmootherLanes smoothers (*this);
    const auto numSmoothed = smoothInto != nullptr ? std::min (numToSmooth, controlStep) : 0;

    if (smoothInto != nullptr)
        smoothers.begin (*smoothInto);

    // The smoothers at rest leave only stores beside the meters' chains.
    const auto step = [&] (int i) { smoothers.step (*smoothInto, i); };
    const auto hold = [&] (int i) { smoothers.hold (*smoothInto, i); };
    const auto none = [] (int) {};

    // Where the level comes from: the pair, the one channel there is, or a sum over channels.
    enum { levelOfPair, levelOfOneChannel, levelOfSums };
    double levelEnergy[controlStep];

    // Samples [begin, end) of the piece starting at from, two at a time; the next step's
    // smoothing runs beside the meters' chains, which it does not touch.
    const auto run = [&] (auto levelFrom, auto withPair, auto smoothSample, int from, int begin, int end)
    {
        constexpr auto levelSource = decltype (levelFrom)::value;
        const auto* l = hasPair ? channels[left] + from : silence;
        const auto* r = hasPair ? channels[right] + from : silence;
        const auto* single = numChannels > 0 ? channels[0] + from : silence;
        const auto energy = [&] (int i) { return Double2::broadcast (levelEnergy[i]); };

        // A copy of its own, so that the states stay in registers beside the stores.
        auto chain = chains;
        auto i = begin;

        for (; i + 1 < end; i += 2)
        {
            if constexpr (decltype (withPair)::value)
            {
                Double2 sums, differences;
                MeterChains::midSideSquares (l + i, r + i, sums, differences);
                chain.stepMidSide (lowLanes (sums, differences), highLanes (sums, differences));

                if constexpr (levelSource == levelOfPair)
                    chain.stepLevel (lowLanes (sums, sums), highLanes (sums, sums));
            }

            if constexpr (levelSource == levelOfOneChannel)
            {
                const auto x = Double2::fromFloats (single + i, single + i + 1) * Double2::broadcast (scale);
                chain.stepLevel (lowLanes (x * x, x * x), highLanes (x * x, x * x));
            }

            if constexpr (levelSource == levelOfSums)
                chain.stepLevel (energy (i), energy (i + 1));

            smoothSample (i);
            smoothSample (i + 1);
        }

        if (i < end)
        {
            if constexpr (decltype (withPair)::value)
            {
                const auto squares = MeterChains::midSideSquares (l + i, r + i);
                chain.stepMidSide (squares);

                if constexpr (levelSource == levelOfPair)
                    chain.stepLevel (lowLanes (squares, squares));
            }

            if constexpr (levelSource == levelOfOneChannel)
            {
                const auto x = Double2::broadcast ((double) single[i] * scale);
                chain.stepLevel (x * x);
            }

            if constexpr (levelSource == levelOfSums)
                chain.stepLevel (energy (i));

            smoothSample (i);
        }

        chains = chain;
        juce::ignoreUnused (l, r, single, energy);
    };

    const auto runAll = [&] (auto smoothSample, int from, int begin, int end)
    {
        using Pair = std::integral_constant<int, levelOfPair>;
        using OneChannel = std::integral_constant<int, levelOfOneChannel>;
        using Sums = std::integral_constant<int, levelOfSums>;

        if (pairIsEverything)
            run (Pair(), std::true_type(), smoothSample, from, begin, end);
        else if (hasPair)
            run (Sums(), std::true_type(), smoothSample, from, begin, end);
        else if (numChannels <= 1)
            run (OneChannel(), std::false_type(), smoothSample, from, begin, end);
        else
            run (Sums(), std::false_type(), smoothSample, from, begin, end);
    };

    for (int from = start; from < start + numSamples; from += controlStep)
    {
        const auto n = std::min (controlStep, start + numSamples - from);

        if (! pairIsEverything && (hasPair || numChannels > 1))
        {
            // The sum over channels in the order of a sum per sample, one channel at a time.
            double sums[controlStep] {};

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    sums[i] += channels[c][from + i];

            for (int i = 0; i < n; ++i)
                levelEnergy[i] = (sums[i] * scale) * (sums[i] * scale);
        }

        const auto smoothed = from == start ? std::min (n, numSmoothed) : 0;

        if (smoothers.atRest)
            runAll (hold, from, 0, smoothed);
        else
            runAll (step, from, 0, smoothed);

        runAll (none, from, smoothed, n);
    }

    for (int i = std::clamp (numSamples, 0, numSmoothed); i < numSmoothed; ++i)
    {
        if (smoothers.atRest)
            hold (i);
        else
            step (i);
    }

    if (smoothInto != nullptr)
        smoothers.storeInto (*this);

    levelFollower.value = chains.level.lane0();

    if (hasPair)
    {
        midFollower.value = chains.midSide.lane0();
        sideFollower.value = chains.midSide.lane1();
    }
}

void TrackEngine::publishMeters() noexcept
{
    levelFollower.flush();
    midFollower.flush();
    sideFollower.flush();

    const auto total = midFollower.value + sideFollower.value;
    if (total > 1.0e-9)
        sideShare = (float) (sideFollower.value / total);

    const auto r = std::sqrt (levelFollower.value);
    levelDb = r > 0.0 ? (float) std::max (20.0 * std::log10 (r), -120.0) : -120.0f;
}
