#pragma once

/** How far the gain match may lift or lower a track: -6 to +6 dB, for the engine's SSE2 code
    and the kernel alike. */
constexpr double gainMatchFloor = 0.5011872336;
constexpr double gainMatchCeiling = 1.995262315;

/** One control step of a channel pair that has the whole output to itself (stereo, mono to
    stereo), in plain numbers: what its filters, loudness means, gain match, output, meters
    and the next step's parameter smoothing read and leave behind. Where the processor has
    AVX2 and FMA the step runs on a kernel built for them, in a translation unit of its own;
    it gives the engine's samples within double rounding. The engine copies its states in
    and out. */
struct SinglePairStep
{
    static constexpr int maxLength = 16;
    static constexpr int numSections = 4; // sections past the design's count are the identity

    /** The engine's per-sample values are two-lane registers: each value is followed by its
        copy for the second lane. */
    static constexpr int valueStride = 2;

    float* left = nullptr;                // processed in place
    float* right = nullptr;
    const float* dryLeft = nullptr;       // both null when the dry input is not mixed in
    const float* dryRight = nullptr;
    int length = 0;                       // 1 to maxLength
    int sectionsInUse = 0;                // 0 to numSections; the others pass their input on
    bool gainMatchOn = true;

    // The step's control values, per sample (valueStride apart).
    const double* panLeft = nullptr;
    const double* panRight = nullptr;

    /** Or, for a whole step (maxLength samples), the pan gains as a parabola: sample i's
        [left, right] is (p0 w0[i] + p1 w1[i]) + p2 w2[i], rounded in that order. */
    bool panFromPoints = false;
    double panPoints[3][2]{};
    const double* panWeights[3]{};
    const double* spread = nullptr;
    const double* wet = nullptr;
    const double* dry = nullptr;

    // The side high-pass: b0, b1, b2, a1, a2 per section, then the states.
    double sideFilter[5][numSections]{};
    double sideZ1[numSections]{}, sideZ2[numSections]{};

    // The K-weighting in the order shelf (mid), shelf (side), high-pass (mid), high-pass (side).
    double weighting[5][4]{};
    double weightingZ1[4]{}, weightingZ2[4]{};

    double midLoudness = 0.0, sideLoudness = 0.0;
    double loudnessCoefficient = 0.0;

    float gainMatch = 1.0f, gainMatchTarget = 1.0f;
    float gainMatchCoefficient = 0.0f;

    /** A follower of squared output values, with separate rise and fall coefficients; the
        rise is no slower than the fall. */
    struct Follower
    {
        double value = 0.0, rise = 0.0, fall = 0.0;
    };

    bool meter = true;                    // the meters follow the output
    Follower levelMeter, midMeter, sideMeter; // the level, the output's mid and side

    /** The next step's smoothing: pan, mix, spread and level, each moving a fixed share of
        the way to its target per sample, in float. */
    int nextLength = 0;                   // 0 to maxLength
    float current[4]{}, target[4]{}, coefficient[4]{};
    float (*smoothed)[4] = nullptr;       // per sample, the four values
    double* nextSpread = nullptr;         // per sample (valueStride apart): spread,
    double* nextWet = nullptr;            // level x mix
    double* nextDry = nullptr;            // and 1 - mix
};

namespace singlePairKernel
{
    /** True when the kernel may run: this processor has AVX2 and FMA, this build has the
        kernel for them, and it is allowed. Elsewhere the engine runs the pair on SSE2. */
    bool available() noexcept;

    bool processorHasIt() noexcept;

    /** For tests and benchmarks: false keeps the engine on its SSE2 code. */
    void allow (bool allowed) noexcept;

    /** Runs the step; only where available() says so. */
    void run (SinglePairStep&) noexcept;
} // namespace singlePairKernel
