#pragma once

#include "engine/SimdLanes.h"

/** The filters the track engine runs, in double precision: one biquad section, the side
    high-pass cascade (6 to 48 dB/oct) with its design, and the K-weighting used to
    measure loudness for the gain match. Designs write coefficients only, never states.
    The engine runs them on two signals at once (Biquad2, HighPassCascade2), with the
    arithmetic of the one-signal forms, so that both give the same samples. */

//==============================================================================
/** One filter section in transposed direct form II. The default section is the identity. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0; // feed-forward, divided by a0
    double a1 = 0.0, a2 = 0.0;           // feedback, divided by a0
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        // The feedback comes last, so that only one multiply and one subtract lie between
        // one output and the next state.
        const auto y = b0 * x + z1;
        z1 = (b1 * x + z2) - a1 * y;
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

//==============================================================================
/** A Biquad for two signals side by side, one in each lane: shared coefficients,
    separate states. The default section is the identity. */
struct Biquad2
{
    Double2 b0 = Double2::broadcast (1.0), b1 = Double2::broadcast (0.0), b2 = Double2::broadcast (0.0);
    Double2 a1 = Double2::broadcast (0.0), a2 = Double2::broadcast (0.0);
    Double2 z1 = Double2::broadcast (0.0), z2 = Double2::broadcast (0.0);

    Double2 process (Double2 x) noexcept { return processWith (z1, z2, x); }

    /** The same on states the caller holds, so that a loop can keep them in registers. */
    Double2 processWith (Double2& s1, Double2& s2, Double2 x) const noexcept
    {
        const auto y = b0 * x + s1;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Takes the section's coefficients into both lanes; the states stay. */
    void setCoefficients (const Biquad& section) noexcept;

    void reset() noexcept { z1 = z2 = Double2::broadcast (0.0); }

    /** Clears the states of the lanes set in the mask. */
    void resetLanes (Double2 mask) noexcept;

    void flushTinyStates() noexcept;

    Double2 stateSum() const noexcept { return z1 + z2; }
};

//==============================================================================
/** A HighPassCascade for two signals side by side, its sections packed from the first:
    the first-order section (when the design has one), then the second-order ones. */
struct HighPassCascade2
{
    static constexpr int maxSections = 4;

    Biquad2 sections[maxSections];
    int numSections = 0; // 0 when switched off: the input passes unchanged

    /** Takes the design's coefficients and sections in use; the states stay. */
    void setDesign (const HighPassCascade& design) noexcept;

    /** The states of every section, held apart from the coefficients by a loop. */
    struct States
    {
        Double2 z1[maxSections], z2[maxSections];
    };

    States getStates() const noexcept
    {
        States s;
        for (int k = 0; k < maxSections; ++k)
        {
            s.z1[k] = sections[k].z1;
            s.z2[k] = sections[k].z2;
        }
        return s;
    }

    void setStates (const States& s) noexcept
    {
        for (int k = 0; k < maxSections; ++k)
        {
            sections[k].z1 = s.z1[k];
            sections[k].z2 = s.z2[k];
        }
    }

    /** Runs the sections in use on states the caller holds. With NumSections of 0 to 4,
        for a loop that knows the count beforehand, the sections are unrolled. */
    template <int NumSections = -1>
    Double2 processWith (States& s, Double2 x) const noexcept
    {
        static_assert (NumSections <= maxSections);

        if constexpr (NumSections < 0)
        {
            for (int k = 0; k < numSections; ++k)
                x = sections[k].processWith (s.z1[k], s.z2[k], x);
        }
        else
        {
            if constexpr (NumSections > 0)
                x = sections[0].processWith (s.z1[0], s.z2[0], x);
            if constexpr (NumSections > 1)
                x = sections[1].processWith (s.z1[1], s.z2[1], x);
            if constexpr (NumSections > 2)
                x = sections[2].processWith (s.z1[2], s.z2[2], x);
            if constexpr (NumSections > 3)
                x = sections[3].processWith (s.z1[3], s.z2[3], x);
        }

        return x;
    }

    void reset() noexcept;
    void resetLanes (Double2 mask) noexcept;
    void flushTinyStates() noexcept;
    Double2 stateSum() const noexcept;
};
