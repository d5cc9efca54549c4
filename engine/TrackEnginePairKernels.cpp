// The pair groups on SSE2: two channel pairs a group, one in each lane. A step runs in two
// passes, specialised for what stays fixed over it: the filters (mid and side, the side
// high-pass and its crossfade, the K-weighted loudness means), then the output (gain match,
// pan, spread, level and dry mix). A group with one pair splits its side filter over both
// lanes instead. renderChunk calls renderGroup once a step per group; the step's values come
// from TrackEngineStepValues.cpp, the filters' designs from TrackEngineSidesFilter.cpp.

#include "engine/TrackEngineStepValues.h"

#include <limits>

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
