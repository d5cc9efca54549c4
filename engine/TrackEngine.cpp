#include "engine/TrackEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

    // The parabola through a full step's first, middle and last sample (0, 7 and 15) as
    // three weights per sample: each gain is then independent of the others.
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

    constexpr ParabolaWeights parabolaWeights;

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
void TrackEngine::PairGroup::resetLanes (Double2 mask) noexcept
{
    sidesFilter.resetLanes (mask);
    fadingSidesFilter.resetLanes (mask);

    for (auto* b : { &kShelfMid, &kHighPassMid, &kShelfSide, &kHighPassSide })
        b->resetLanes (mask);

    const auto zero = Double2::broadcast (0.0);
    midLoudness = select (mask, zero, midLoudness);
    sideLoudness = select (mask, zero, sideLoudness);

    const auto one = Float4::broadcast (1.0f);
    gainMatch = selectLow (mask, one, gainMatch);
    gainMatchTarget = selectLow (mask, one, gainMatchTarget);
}

void TrackEngine::PairGroup::resetNonFiniteLanes() noexcept
{
    // One sum per lane instead of a test per value: a NaN or an infinity anywhere carries through.
    const auto sum = (sidesFilter.stateSum() + fadingSidesFilter.stateSum())
                   + ((kShelfMid.stateSum() + kHighPassMid.stateSum()) + (kShelfSide.stateSum() + kHighPassSide.stateSum()))
                   + ((midLoudness + sideLoudness) + (gainMatch.lowToDoubles() + gainMatchTarget.lowToDoubles()));

    const auto bad = notLessThan (abs (sum), Double2::broadcast (std::numeric_limits<double>::infinity()));

    if (bad.anySet())
        resetLanes (bad);
}

void TrackEngine::PairGroup::flushTinyStates() noexcept
{
    sidesFilter.flushTinyStates();
    fadingSidesFilter.flushTinyStates();

    for (auto* b : { &kShelfMid, &kHighPassMid, &kShelfSide, &kHighPassSide })
        b->flushTinyStates();

    // Like EnergyFollower::flush: tiny, negative or non-finite means become 0.
    const auto keep = [] (Double2 x)
    {
        const auto inRange = select (lessThan (x, Double2::broadcast (1.0e-30)), Double2::broadcast (0.0), x);
        return select (greaterThan (inRange, Double2::broadcast (std::numeric_limits<double>::max())),
                       Double2::broadcast (0.0), inRange);
    };

    midLoudness = keep (midLoudness);
    sideLoudness = keep (sideLoudness);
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

/** What the filter pass of a group hands to its output pass, per sample. */
struct TrackEngine::GroupStep
{
    Double2 mid[controlStep], side[controlStep]; // the side high-passed
    Double2 midLoudness[controlStep], sideLoudness[controlStep];
};

/** Where the lanes of a group read and write one step. */
struct TrackEngine::LanePointers
{
    const float* in[2][2];  // [left, right][lane]
    float* out[2][2];
    const float* dry[2][2];
};

/** The per-sample loops of a group, specialised for what stays fixed for a step. */
struct TrackEngine::Kernels
{
    /** Mid and side, the side filter (NumSections of them, or the design's count when
        negative) and the loudness means, for samples [begin, end) of the step. */
    template <int NumSections, bool Fading, bool GainMatch>
    static void filters (PairGroup& group, const LanePointers& io, const StepValues& v, GroupStep& out,
                         int begin, int end, double loudnessCoefficient) noexcept
    {
        if (begin >= end)
            return;

        // The states live in registers for the loop; the coefficients stay where they are.
        auto sides = group.sidesFilter.getStates();
        auto fading = group.fadingSidesFilter.getStates();
        auto shelfMid1 = group.kShelfMid.z1, shelfMid2 = group.kShelfMid.z2;
        auto highPassMid1 = group.kHighPassMid.z1, highPassMid2 = group.kHighPassMid.z2;
        auto shelfSide1 = group.kShelfSide.z1, shelfSide2 = group.kShelfSide.z2;
        auto highPassSide1 = group.kHighPassSide.z1, highPassSide2 = group.kHighPassSide.z2;
        auto midLoudness = group.midLoudness, sideLoudness = group.sideLoudness;

        const auto half = Double2::broadcast (0.5);
        const auto one = Double2::broadcast (1.0);
        const auto c = Double2::broadcast (loudnessCoefficient);

        for (int i = begin; i < end; ++i)
        {
            const auto l = Double2::fromFloats (io.in[0][0] + i, io.in[0][1] + i);
            const auto r = Double2::fromFloats (io.in[1][0] + i, io.in[1][1] + i);
            const auto mid = (l + r) * half;
            const auto side = (l - r) * half;

            auto s = group.sidesFilter.template processWith<NumSections> (sides, side);

            if constexpr (Fading)
                s = s * (one - v.fade[i]) + group.fadingSidesFilter.processWith (fading, side) * v.fade[i];

            out.mid[i] = mid;
            out.side[i] = s;
        }

        // The loudness means in a loop of their own: with fewer dependent steps per sample,
        // successive samples overlap.
        for (int i = begin; i < end && GainMatch; ++i)
        {
            const auto km = group.kHighPassMid.processWith (highPassMid1, highPassMid2,
                                                            group.kShelfMid.processWith (shelfMid1, shelfMid2, out.mid[i]));
            const auto ks = group.kHighPassSide.processWith (highPassSide1, highPassSide2,
                                                             group.kShelfSide.processWith (shelfSide1, shelfSide2, out.side[i]));
            const auto xm = km * km;
            const auto xs = ks * ks;

            // Rise and fall times are the same (10 s), so one coefficient serves.
            midLoudness = xm + c * (midLoudness - xm);
            sideLoudness = xs + c * (sideLoudness - xs);
            out.midLoudness[i] = midLoudness;
            out.sideLoudness[i] = sideLoudness;
        }

        group.sidesFilter.setStates (sides);
        if constexpr (Fading)
            group.fadingSidesFilter.setStates (fading);

        group.kShelfMid.z1 = shelfMid1;
        group.kShelfMid.z2 = shelfMid2;
        group.kHighPassMid.z1 = highPassMid1;
        group.kHighPassMid.z2 = highPassMid2;
        group.kShelfSide.z1 = shelfSide1;
        group.kShelfSide.z2 = shelfSide2;
        group.kHighPassSide.z1 = highPassSide1;
        group.kHighPassSide.z2 = highPassSide2;
        group.midLoudness = midLoudness;
        group.sideLoudness = sideLoudness;
    }

    /** The gain match, pan, spread, level and dry mix of every sample of the step. */
    template <bool GainMatch, bool UseDry>
    static void output (PairGroup& group, const LanePointers& io, const StepValues& v, const GroupStep& in,
                        int len, float gainMatchCoefficient) noexcept
    {
        const auto one = Double2::broadcast (1.0);
        const auto coefficient = Float4::broadcast (gainMatchCoefficient);
        auto gainMatch = group.gainMatch;
        auto target = group.gainMatchTarget;

        for (int i = 0; i < len; ++i)
        {
            const auto spread = v.spread[i];
            auto g = one;

            if constexpr (GainMatch)
            {
                // Keeps mid + side loudness constant as the spread scales the side.
                const auto midEnergy = in.midLoudness[i];
                const auto sideEnergy = in.sideLoudness[i];
                const auto total = midEnergy + sideEnergy;
                const auto den = spread * spread * sideEnergy + midEnergy;
                const auto matched = max (Double2::broadcast (gainMatchFloor),
                                          min (Double2::broadcast (gainMatchCeiling), sqrt (total / den)));

                g = select (greaterThan (total, Double2::broadcast (1.0e-10)),
                            select (greaterThan (den, Double2::broadcast (1.0e-12)), matched, one),
                            one);
            }

            target = Float4::fromDoubles (g);
            gainMatch = target + coefficient * (gainMatch - target);

            const auto a = gainMatch.lowToDoubles() * v.wet[i];
            const auto mid = in.mid[i];
            const auto s = in.side[i];
            auto outL = (mid * v.panL[i] + spread * s) * a;
            auto outR = (mid * v.panR[i] - spread * s) * a;

            if constexpr (UseDry)
            {
                outL = outL + Double2::fromFloats (io.dry[0][0] + i, io.dry[0][1] + i) * v.dry[i];
                outR = outR + Double2::fromFloats (io.dry[1][0] + i, io.dry[1][1] + i) * v.dry[i];
            }

            outL.toFloats (io.out[0][0] + i, io.out[0][1] + i);
            outR.toFloats (io.out[1][0] + i, io.out[1][1] + i);
        }

        group.gainMatch = gainMatch;
        group.gainMatchTarget = target;
    }

    /** The same for a group with one pair, whose second lane would otherwise idle: the
        side filter's sections 1 and 2 run in lane 0 and sections 3 and 4 in lane 1, one
        sample behind, and the mid and side loudness means share a register. */
    template <bool GainMatch>
    static void singlePairFilters (PairGroup& group, const LanePointers& io, GroupStep& out,
                                   int begin, int end, double loudnessCoefficient) noexcept
    {
        if (begin >= end)
            return;

        const auto half = Double2::broadcast (0.5);

        for (int i = begin; i < end; ++i)
        {
            const auto l = Double2::fromFloats (io.in[0][0] + i, io.in[0][1] + i);
            const auto r = Double2::fromFloats (io.in[1][0] + i, io.in[1][1] + i);
            out.mid[i] = (l + r) * half;
            out.side[i] = (l - r) * half;
        }

        auto& sections = group.sidesFilter.sections;
        const auto used = group.sidesFilter.numSections;
        const Biquad2 identity;

        // Lane 0 of section a with lane 0 of section b, an unused section being the identity.
        const auto split = [&] (int a, int b)
        {
            const auto& second = b < used ? sections[b] : identity;
            Biquad2 s;
            s.b0 = lowLanes (sections[a].b0, second.b0);
            s.b1 = lowLanes (sections[a].b1, second.b1);
            s.b2 = lowLanes (sections[a].b2, second.b2);
            s.a1 = lowLanes (sections[a].a1, second.a1);
            s.a2 = lowLanes (sections[a].a2, second.a2);
            s.z1 = lowLanes (sections[a].z1, second.z1);
            s.z2 = lowLanes (sections[a].z2, second.z2);
            return s;
        };

        auto first = split (0, 2);
        auto next = used > 1 ? split (1, 3) : identity;
        auto z1a = first.z1, z2a = first.z2, z1b = next.z1, z2b = next.z2;

        const auto zero = Double2::broadcast (0.0);
        const auto lane1Only = greaterThan (Double2::of (0.0, 1.0), zero);
        const auto lane0Only = greaterThan (Double2::of (1.0, 0.0), zero);

        // Sample t enters lane 0 while lane 1 takes sample t - 1 from lane 0's last output.
        const auto stepAt = [&] (Double2 input, Double2 keep)
        {
            const auto old1a = z1a, old2a = z2a, old1b = z1b, old2b = z2b;
            const auto y = next.processWith (z1b, z2b, first.processWith (z1a, z2a, input));
            z1a = select (keep, old1a, z1a);
            z2a = select (keep, old2a, z2a);
            z1b = select (keep, old1b, z1b);
            z2b = select (keep, old2b, z2b);
            return y;
        };

        // Mid in lane 0, side in lane 1 for the loudness means; the K-weighting is the same
        // for both. It runs in the side filter's loop, a sample behind it: two chains of
        // dependent steps that overlap where two loops would run one after the other.
        auto shelf1 = lowLanes (group.kShelfMid.z1, group.kShelfSide.z1);
        auto shelf2 = lowLanes (group.kShelfMid.z2, group.kShelfSide.z2);
        auto highPass1 = lowLanes (group.kHighPassMid.z1, group.kHighPassSide.z1);
        auto highPass2 = lowLanes (group.kHighPassMid.z2, group.kHighPassSide.z2);
        auto loudness = lowLanes (group.midLoudness, group.sideLoudness);
        const auto c = Double2::broadcast (loudnessCoefficient);

        const auto weigh = [&] (int i)
        {
            if constexpr (GainMatch)
            {
                const auto k = group.kHighPassMid.processWith (highPass1, highPass2,
                                                               group.kShelfMid.processWith (shelf1, shelf2, lowLanes (out.mid[i], out.side[i])));
                const auto x = k * k;

                // Rise and fall times are the same (10 s), so one coefficient serves.
                loudness = x + c * (loudness - x);
                out.midLoudness[i] = lowLanes (loudness, loudness);
                out.sideLoudness[i] = highLanes (loudness, loudness);
            }
            juce::ignoreUnused (i);
        };

        // The first sample has no predecessor in lane 1, the last no successor in lane 0.
        auto carry = stepAt (lowLanes (out.side[begin], zero), lane1Only);

        for (int t = begin + 1; t < end; ++t)
        {
            const auto y = next.processWith (z1b, z2b, first.processWith (z1a, z2a, lowLanes (out.side[t], carry)));
            out.side[t - 1] = swapLanes (carry = y);
            weigh (t - 1);
        }

        out.side[end - 1] = swapLanes (stepAt (lowLanes (zero, carry), lane0Only));
        weigh (end - 1);
        juce::ignoreUnused (carry);

        // Lane 0 of the split states goes back to the sections in use.
        const auto unsplit = [&] (int a, int b, Double2 z1, Double2 z2)
        {
            sections[a].z1 = lane0Of (z1, sections[a].z1);
            sections[a].z2 = lane0Of (z2, sections[a].z2);

            if (b < used)
            {
                sections[b].z1 = lane0Of (swapLanes (z1), sections[b].z1);
                sections[b].z2 = lane0Of (swapLanes (z2), sections[b].z2);
            }
        };

        unsplit (0, 2, z1a, z2a);
        if (used > 1)
            unsplit (1, 3, z1b, z2b);

        if constexpr (GainMatch)
        {
            group.kShelfMid.z1 = lane0Of (shelf1, group.kShelfMid.z1);
            group.kShelfMid.z2 = lane0Of (shelf2, group.kShelfMid.z2);
            group.kShelfSide.z1 = lane0Of (swapLanes (shelf1), group.kShelfSide.z1);
            group.kShelfSide.z2 = lane0Of (swapLanes (shelf2), group.kShelfSide.z2);
            group.kHighPassMid.z1 = lane0Of (highPass1, group.kHighPassMid.z1);
            group.kHighPassMid.z2 = lane0Of (highPass2, group.kHighPassMid.z2);
            group.kHighPassSide.z1 = lane0Of (swapLanes (highPass1), group.kHighPassSide.z1);
            group.kHighPassSide.z2 = lane0Of (swapLanes (highPass2), group.kHighPassSide.z2);
            group.midLoudness = lane0Of (loudness, group.midLoudness);
            group.sideLoudness = lane0Of (swapLanes (loudness), group.sideLoudness);
        }
    }

    template <bool Fading, bool GainMatch>
    static void filtersFor (int numSections, PairGroup& group, const LanePointers& io, const StepValues& v,
                            GroupStep& out, int begin, int end, double loudnessCoefficient) noexcept
    {
        if constexpr (Fading)
        {
            filters<-1, true, GainMatch> (group, io, v, out, begin, end, loudnessCoefficient);
        }
        else if (group.left[1] < 0 && numSections > 0)
        {
            singlePairFilters<GainMatch> (group, io, out, begin, end, loudnessCoefficient);
        }
        else
        {
            switch (numSections)
            {
                case 0:  filters<0, false, GainMatch> (group, io, v, out, begin, end, loudnessCoefficient); break;
                case 1:  filters<1, false, GainMatch> (group, io, v, out, begin, end, loudnessCoefficient); break;
                case 2:  filters<2, false, GainMatch> (group, io, v, out, begin, end, loudnessCoefficient); break;
                case 3:  filters<3, false, GainMatch> (group, io, v, out, begin, end, loudnessCoefficient); break;
                default: filters<4, false, GainMatch> (group, io, v, out, begin, end, loudnessCoefficient); break;
            }
        }
    }
};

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

void TrackEngine::glideSidesFilter (const BlockParams& params) noexcept
{
    const auto f = std::clamp (params.hpfFreq, 20.0f, 2000.0f);

    // An exponential glide in log frequency; a filter that is switching on starts at the
    // target, and one that is there stays. In log2 of the frequency, kept beside it: one
    // exp2 a step rather than a power, and the target's log only when the target changes.
    if (glideLogOf != glideFreq)
    {
        glideLog = std::log2 ((double) glideFreq);
        glideLogOf = glideFreq;
    }

    if (! appliedOn)
        glideFreq = f;
    else if (glideFreq != f)
    {
        if (glideTargetLogOf != f)
        {
            glideTargetLog = std::log2 ((double) f);
            glideTargetLogOf = f;
        }

        glideLog += (glideTargetLog - glideLog) * 0.05;
        glideFreq = (float) std::exp2 (glideLog);
        glideLogOf = glideFreq;
    }

    if (std::abs (f - glideFreq) < 0.01f)
        glideFreq = f;

    glideQ += (params.q - glideQ) * 0.03f;
    if (std::abs (params.q - glideQ) < 1.0e-4f)
        glideQ = params.q;
}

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

void TrackEngine::expandPanPoints (StepValues& v) noexcept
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

void TrackEngine::renderGroup (PairGroup& g, juce::AudioBuffer<float>& chunk, const StepValues& v,
                               int start, int len, bool gainMatchOn, bool useDry) noexcept
{
    LanePointers io;

    for (int lane = 0; lane < 2; ++lane)
    {
        const int channel[2] = { g.left[lane], g.right[lane] };

        for (int side = 0; side < 2; ++side)
        {
            if (channel[side] >= 0)
            {
                io.out[side][lane] = chunk.getWritePointer (channel[side], start);
                io.in[side][lane] = io.out[side][lane];
                io.dry[side][lane] = dryBuffer.getReadPointer (channel[side], start);
            }
            else
            {
                io.out[side][lane] = unusedLane[side];
                io.in[side][lane] = silence;
                io.dry[side][lane] = silence;
            }
        }
    }

    GroupStep step;
    const auto numSections = g.sidesFilter.numSections;
    const auto fadeEnd = v.numFading;

    if (gainMatchOn)
    {
        Kernels::filtersFor<true, true> (numSections, g, io, v, step, 0, fadeEnd, loudnessCoefficient);
        Kernels::filtersFor<false, true> (numSections, g, io, v, step, fadeEnd, len, loudnessCoefficient);
    }
    else
    {
        Kernels::filtersFor<true, false> (numSections, g, io, v, step, 0, fadeEnd, loudnessCoefficient);
        Kernels::filtersFor<false, false> (numSections, g, io, v, step, fadeEnd, len, loudnessCoefficient);
    }

    if (gainMatchOn)
    {
        if (useDry)
            Kernels::output<true, true> (g, io, v, step, len, gainMatchCoefficient);
        else
            Kernels::output<true, false> (g, io, v, step, len, gainMatchCoefficient);
    }
    else
    {
        if (useDry)
            Kernels::output<false, true> (g, io, v, step, len, gainMatchCoefficient);
        else
            Kernels::output<false, false> (g, io, v, step, len, gainMatchCoefficient);
    }
}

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

void TrackEngine::returnPairStates() noexcept
{
    if (! pairStatesInStep)
        return;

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

//==============================================================================
void TrackEngine::updateSidesFilter (const BlockParams& params, bool force) noexcept
{
    const auto on = params.hpfFreq > 20.5f;
    const auto slope = std::clamp (params.slopeIndex, 0, 5);
    auto crossfade = false;

    if (! force)
    {
        if (on == appliedOn && slope == appliedSlope
            && std::abs (glideFreq - appliedFreq) < 0.01f && std::abs (glideQ - appliedQ) < 1.0e-4f)
            return;

        crossfade = on != appliedOn || (on && slope != appliedSlope);
    }

    // Every pair runs the same design, so it is worked out once.
    designSidesHighPass (sidesDesign, sampleRate, glideFreq, slope, glideQ, on);

    for (int k = 0; k < numGroups; ++k)
    {
        auto& g = groups[k];

        // The old design keeps running from its own state while the new one starts clean.
        if (crossfade)
        {
            returnPairStates();
            g.fadingSidesFilter = g.sidesFilter;
            g.sidesFilter.reset();
        }

        g.sidesFilter.setDesign (sidesDesign);
    }

    if (crossfade)
        crossfadeLength = crossfadeRemaining = std::max (1, (int) (sampleRate * 0.04));
    else if (force)
        crossfadeRemaining = 0;

    appliedOn = on;
    appliedSlope = slope;
    appliedFreq = glideFreq;
    appliedQ = glideQ;
    ++designsApplied;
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
