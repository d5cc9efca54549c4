#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

/** The track engine as it was before it was made fast, kept as the model that the fast
    engine must match: plain per-sample double arithmetic, one pair after another. It has
    the mends of the bypass mix, the K-weighting at low rates and nothing else changed.
    The tests and the benchmark run it beside engine/TrackEngine. */
namespace reference
{
/** One filter section in transposed direct form II. The default section is the identity. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0; // feed-forward, divided by a0
    double a1 = 0.0, a2 = 0.0;           // feedback, divided by a0
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0; }

    /** Zeroes states too small to matter, so they never decay into denormals. */
    void flushTinyStates() noexcept
    {
        if (z1 > -1.0e-30 && z1 < 1.0e-30)
            z1 = 0.0;
        if (z2 > -1.0e-30 && z2 < 1.0e-30)
            z2 = 0.0;
    }
};

//==============================================================================
/** The side high-pass of one channel pair: an optional first-order section (section 0)
    followed by up to four second-order sections (sections 1 to 4). An inactive cascade
    passes its input unchanged but keeps its last design. */
struct HighPassCascade
{
    static constexpr int maxSections = 5;

    Biquad sections[maxSections];
    int numSections = 1;
    bool hasFirstOrder = false;
    bool active = false;

    double process (double x) noexcept
    {
        if (! active)
            return x;

        if (hasFirstOrder)
            x = sections[0].process (x);

        for (int k = 1; k <= numSections; ++k)
            x = sections[k].process (x);

        return x;
    }

    void reset() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }

    void flushTinyStates() noexcept
    {
        for (auto& s : sections)
            s.flushTinyStates();
    }

    /** The sum of every state value: non-finite exactly when some state is (or overflows). */
    double stateSum() const noexcept
    {
        auto sum = 0.0;
        for (auto& s : sections)
            sum += s.z1 + s.z2;
        return sum;
    }
};

//==============================================================================
/** Writes the audio-EQ cookbook's second-order high-pass into the section; its states
    are left as they are. The frequency is kept between 1 Hz and 0.49 x the rate. */
void makeHighPassBiquad (Biquad& section, double sampleRate, double frequency, double q) noexcept;

/** Designs a Butterworth high-pass of order 1, 2, 3, 4, 6 or 8 (slope index 0 to 5,
    clamped) whose last second-order section takes its Q scaled by userQ / 0.70710678.
    When disabled the cascade is only switched off; its coefficients stay. */
void designSidesHighPass (HighPassCascade& cascade,
                          double sampleRate,
                          double frequency,
                          int slopeIndex,
                          double userQ,
                          bool enabled) noexcept;

/** Designs the two K-weighting sections (the high shelf, then the high-pass) of
    ITU-R BS.1770 for the sample rate and clears their states. */
void designKWeighting (Biquad& shelf, Biquad& highPass, double sampleRate) noexcept;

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

    /** A one-pole smoother: each step moves `current` a fixed share of the way to `target`. */
    struct Smoother
    {
        double sampleRate = 48000.0;
        float coefficient = 0.0f;
        float current = 0.0f;
        float target = 0.0f;

        void prepare (double rate, double seconds, float value) noexcept;
        void snap() noexcept { current = target; }
        void step() noexcept { current = target + coefficient * (current - target); }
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

    /** One processed pair of output channels with its filters and gain match. */
    struct ChannelPair
    {
        int left = -1, right = -1;

        HighPassCascade sidesFilter;
        HighPassCascade fadingSidesFilter; // the previous design, faded out in a crossfade

        Biquad kShelfMid, kHighPassMid;
        Biquad kShelfSide, kHighPassSide;
        EnergyFollower midLoudness, sideLoudness; // 10 s means of the K-weighted mid and side
        Smoother gainMatch;

        /** False when any filter, loudness or gain-match state went non-finite. */
        bool hasFiniteState() const noexcept;

        /** Clears every state, as after prepare; the designs stay. */
        void resetStates() noexcept;

        void flushTinyStates() noexcept;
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
    static constexpr int controlStep = 16;

    struct StepValues;

    static BlockParams sanitised (const BlockParams&) noexcept;
    void glideSidesFilter (const BlockParams&) noexcept;
    void computeStepValues (StepValues&, int numSamples) noexcept;
    void renderPair (ChannelPair&, juce::AudioBuffer<float>&, const StepValues&,
                     int start, int numSamples, bool gainMatchOn, bool useDry) noexcept;
    void renderGainOnly (float* channel, const float* dry, const StepValues&, int numSamples) noexcept;

    double sampleRate = 48000.0;

    ChannelPair pairs[maxPairs];
    int numPairs = 0;
    juce::Array<int> gainOnlyChannels;
    int requiredChannels = 0;

    Smoother pan, spread, gain;

    float appliedFreq = -1.0f;
    float appliedQ = -1.0f;
    int appliedSlope = -1;
    bool appliedOn = false;
    float glideFreq = 20.0f;
    float glideQ = 0.70710677f;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;

    float lastPan = -1.0f;
    double panGainL = 1.0, panGainR = 1.0;

    EnergyFollower levelFollower, midFollower, sideFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackEngine)
};
} // namespace reference
