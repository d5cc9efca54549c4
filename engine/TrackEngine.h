#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

#include "engine/SidesFilter.h"
#include "engine/SinglePairKernel.h"

/** The signal engine of one track. Per left/right pair of output channels it pans the
    mid, high-passes and scales the side, keeps the loudness steady when the width
    changes, applies the level and crossfades with the dry input for a smooth bypass;
    other output channels get only level and bypass. It also meters its output.

    The pairs run two at a time, one in each lane of the SIMD registers, in 16-sample
    control steps: first the filters and loudness means of a step, then its gains and
    output. Everything here belongs to the audio thread; prepare runs while the host is
    not processing. */
class TrackEngine
{
public:
    /** The parameter snapshot of one audio block, in plain values. */
    struct BlockParams
    {
        float pan = 0.5f;          // 0 = left, 1 = right
        float spread = 1.0f;       // side gain, 1 = unchanged width
        float gainDb = 0.0f;
        float hpfFreq = 20.0f;     // up to 20.5 Hz the side filter is off
        int slopeIndex = 1;        // 6, 12, 18, 24, 36, 48 dB/oct
        float q = 0.70710677f;
        bool gainMatch = true;
        bool bypass = false;
    };

    /** A one-pole smoother: each step moves `current` a fixed share of the way to `target`.
        With a snap distance it lands on the target once closer than that, or once a step
        no longer moves it (the float step rounds away). */
    struct Smoother
    {
        double sampleRate = 48000.0;
        float coefficient = 0.0f;
        float current = 0.0f;
        float target = 0.0f;
        float snapDistance = 0.0f;

        void prepare (double rate, double seconds, float value, float snapWithin = 0.0f) noexcept;
        void snap() noexcept { current = target; }
    };

    /** A one-pole follower of squared values, with separate rise and fall times. */
    struct EnergyFollower
    {
        double value = 0.0;
        float riseCoefficient = 0.0f;
        float fallCoefficient = 0.0f;

        void prepare (double rate, double riseSeconds, double fallSeconds) noexcept;

        void step (double x) noexcept
        {
            const double c = x > value ? riseCoefficient : fallCoefficient;
            value = x + c * (value - x);
        }

        /** Zeroes a value too small to matter, or one that a non-finite input left behind. */
        void flush() noexcept
        {
            if (! (value >= 1.0e-30 && value <= std::numeric_limits<double>::max()))
                value = 0.0;
        }
    };

    //==============================================================================
    TrackEngine() = default;

    /** Maps the output layout's channels to pairs, designs the fixed filters and sizes
        (and clears) the dry buffer. The next render starts from the parameters at once. */
    void prepare (double sampleRate,
                  int maxBlockSize,
                  const juce::AudioChannelSet& inputLayout,
                  const juce::AudioChannelSet& outputLayout);

    /** Processes the chunk in place. The caller fills dryBuffer first whenever
        needsDryCopy() says so. A chunk longer than the prepared size, or with fewer
        channels than the prepared layout, is refused and left unchanged. */
    void render (juce::AudioBuffer<float>& chunk, const BlockParams& params, int numSamples) noexcept;

    /** One chunk as the audio callback runs it: copies the dry input when the mix needs it,
        renders unless the bypass has settled at fully dry, then meters the result. */
    void processChunk (juce::AudioBuffer<float>& chunk, const BlockParams& params, int numSamples) noexcept;

    /** Updates levelDb and sideShare from a processed chunk. */
    void updateMeters (const juce::AudioBuffer<float>& chunk, int numSamples, int numChannels) noexcept;

    /** Redesigns the side filters when the on state, slope, frequency or Q changed;
        switching on or off, or a new slope, crossfades from the old design over 40 ms. */
    void updateSidesFilter (const BlockParams& params, bool force) noexcept;

    /** True when the next render mixes in the dry input, so the caller must copy it into
        dryBuffer; otherwise render never reads dryBuffer. */
    bool needsDryCopy (bool bypass) const noexcept
    {
        return bypass || needsReset || mix.current < 0.999999f;
    }

    //==============================================================================
    bool monoToStereo = false; // one input, two outputs: the caller copies the input to both first
    bool monoInOut = false;    // one input, one output: only level and bypass apply
    bool needsReset = true;    // the next render snaps every smoother to its target

    Smoother mix;              // bypass mix, 1 = processed, 0 = dry
    juce::AudioBuffer<float> dryBuffer;

    float levelDb = -120.0f;
    float sideShare = 0.0f;    // side / (mid + side) energy of the first pair

private:
    static constexpr int maxPairs = 8;
    static constexpr int maxGroups = maxPairs / 2;
    static constexpr int controlStep = 16;

    /** Two channel pairs, one in each lane, with their filters and gain match. A group
        with one pair runs silence in its second lane. */
    struct PairGroup
    {
        int left[2] = { -1, -1 }, right[2] = { -1, -1 };

        HighPassCascade2 sidesFilter;
        HighPassCascade2 fadingSidesFilter; // the previous design, faded out in a crossfade

        Biquad2 kShelfMid, kHighPassMid;
        Biquad2 kShelfSide, kHighPassSide;

        // 10 s means of the K-weighted mid and side, and the gain-match smoother (lanes 0, 1).
        Double2 midLoudness = Double2::broadcast (0.0), sideLoudness = Double2::broadcast (0.0);
        Float4 gainMatch = Float4::broadcast (1.0f), gainMatchTarget = Float4::broadcast (1.0f);

        /** Clears every state of the lanes set in the mask, as after prepare. */
        void resetLanes (Double2 mask) noexcept;

        /** Resets the lanes whose filter, loudness or gain-match state went non-finite. */
        void resetNonFiniteLanes() noexcept;

        void flushTinyStates() noexcept;
    };

    struct StepValues;
    struct GroupStep;
    struct SmootherLanes;
    struct LanePointers;
    struct Kernels;

    // The chunk loop and the gain-only channels (TrackEngine.cpp).
    static BlockParams sanitised (const BlockParams&) noexcept;
    void renderChunk (juce::AudioBuffer<float>&, const BlockParams&, int numSamples, bool meter) noexcept;
    void renderGainOnly (float* channel, const float* dry, const StepValues&, int numSamples) noexcept;

    // The side filter's glide, with updateSidesFilter (TrackEngineSidesFilter.cpp).
    void glideSidesFilter (const BlockParams&) noexcept;

    // A step's values (TrackEngineStepValues.cpp; expandPanPoints inline in its header).
    void smoothStep (StepValues&, int numSamples) noexcept;
    void finishStepValues (StepValues&, int numSamples) noexcept;
    static void panGainsFor (StepValues&, int numSamples) noexcept;
    static void expandPanPoints (StepValues&) noexcept;

    // The pair groups on SSE2 (TrackEnginePairKernels.cpp).
    void renderGroup (PairGroup&, juce::AudioBuffer<float>&, const StepValues&,
                      int start, int numSamples, bool gainMatchOn, bool useDry) noexcept;

    // A lone pair on the AVX2 kernel (TrackEngineSinglePair.cpp).
    void renderSinglePair (juce::AudioBuffer<float>&, const StepValues&, StepValues& next, int start,
                           int numSamples, int nextLength, bool gainMatchOn, bool useDry, bool meter) noexcept;

    /** Gives the lone pair's states back to the first group when the kernel holds them. */
    void returnPairStates() noexcept
    {
        if (pairStatesInStep)
            takePairStatesBack();
    }

    void takePairStatesBack() noexcept;

    // The meters (TrackEngineMeters.cpp).
    void meterSamples (const float* const* channels, int numChannels, int numAvailable,
                       int start, int numSamples, StepValues* smoothInto, int numToSmooth) noexcept;
    void publishMeters() noexcept;

    double sampleRate = 48000.0;

    PairGroup groups[maxGroups];
    int numPairs = 0;
    int numGroups = 0;
    juce::Array<int> gainOnlyChannels;
    int requiredChannels = 0;

    Smoother pan, spread, gain;

    // The designs of the side filter and the K-weighting, the same for every pair.
    HighPassCascade sidesDesign;
    Biquad kShelfDesign, kHighPassDesign;

    float appliedFreq = -1.0f;
    float appliedQ = -1.0f;
    int appliedSlope = -1;
    bool appliedOn = false;
    float glideFreq = 20.0f;
    double glideLog = 0.0, glideTargetLog = 0.0;  // log2 of the two frequencies named beside them
    float glideLogOf = -1.0f, glideTargetLogOf = -1.0f;
    float glideQ = 0.70710677f;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;

    float lastPan = -1.0f;
    double panGainL = 1.0, panGainR = 1.0;
    float gainTargetDb = std::numeric_limits<float>::quiet_NaN(); // the level gainTargetOfDb is for
    float gainTargetOfDb = 1.0f;
    float gainMatchCoefficient = 0.0f;
    float loudnessCoefficient = 0.0f;

    EnergyFollower levelFollower, midFollower, sideFollower;

    // A lone pair's step as its kernel takes it; kept here, so that the values past a short
    // step, which the kernel reads and drops, are always set.
    SinglePairStep singlePairStep;
    int designsApplied = 0;    // counts the designs that reached the filters
    int singlePairDesign = -1; // the design whose coefficients singlePairStep holds
    bool singlePairWeightingStale = true; // the K-weighting in singlePairStep is not this rate's
    bool pairStatesInStep = false; // the pair's states are in singlePairStep, not in groups[0]

    // What the second lane of a group with one pair reads and writes.
    float silence[controlStep] {};
    float unusedLane[2][controlStep] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackEngine)
};
