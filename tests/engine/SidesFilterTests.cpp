/*
 * Checks the K-weighting pair and the sides high-pass cascade in three ways: gain measured on
 * sines, |H| computed from the coefficients, and coefficients held against a reference design.
 * Where two designs must be the same, both are run over the same noise and the outputs are
 * compared for exact equality. Other tests pin what a design call does to the filter's running
 * state: the K-weighting design clears it, the high-pass redesign keeps it.
 */
#include <gtest/gtest.h>

#include "EngineTestSignals.h"
#include "engine/SidesFilter.h"
#include "ReferenceEngine.h"

#include <complex>

using namespace engine_test;

namespace
{
    /** Steady-state gain in dB of a per-sample process at one frequency. */
    template <typename Process>
    double responseDb (Process&& process, double frequency, double sampleRate = rate)
    {
        // One second of signal, so the half that is measured holds whole cycles of an even
        // frequency: 20 Hz gives 10 of them, and the RMS has no partial cycle in it.
        const auto n = (int) sampleRate;
        const auto x = makeSine (frequency, n, 0.5, sampleRate);
        std::vector<float> y (x.size());

        for (size_t i = 0; i < x.size(); ++i)
            y[i] = (float) process ((double) x[i]);

        // The first half second is left out because the filter's start-up transient would distort
        // the ratio.
        const auto settled = n / 2;
        return ratioDb (rms (y.data() + settled, n - settled), rms (x.data() + settled, n - settled));
    }

    // Takes the cascade by value, so the caller's filter state is not advanced by the run.
    std::vector<double> filterNoise (HighPassCascade cascade)
    {
        const auto noise = makeNoise (1, 4096, 7);
        std::vector<double> y (4096);
        for (int i = 0; i < 4096; ++i)
            y[(size_t) i] = cascade.process (noise.getSample (0, i));
        return y;
    }

    // Returns a cascade that has processed nothing yet, so two results can be compared from the
    // same starting state.
    HighPassCascade designed (double sampleRate, double frequency, int slopeIndex, double q, bool enabled = true)
    {
        HighPassCascade c;
        designSidesHighPass (c, sampleRate, frequency, slopeIndex, q, enabled);
        return c;
    }
} // namespace

//==============================================================================
TEST (KWeighting, LiftsHighFrequenciesByFourDecibelsAndCutsBelowFortyHertz)
{
    struct Case
    {
        double frequency, lowestDb, highestDb;
    };

    const Case cases[] = {
        { 10000.0, 3.7, 4.3 },
        { 1000.0, 0.0, 1.0 },
        { 100.0, -1.5, -0.8 },
        { 40.0, -7.0, -4.0 },
        { 20.0, -40.0, -10.0 },
    };

    for (const auto& c : cases)
    {
        // New filters for each frequency, so the tail of one sine cannot leak into the next
        // measurement.
        Biquad shelf, highPass;
        designKWeighting (shelf, highPass, rate);
        const auto db = responseDb ([&] (double x) { return highPass.process (shelf.process (x)); }, c.frequency);

        EXPECT_GE (db, c.lowestDb) << c.frequency << " Hz";
        EXPECT_LE (db, c.highestDb) << c.frequency << " Hz";
    }
}

TEST (KWeighting, StaysStableAtEveryAcceptedRate)
{
    // The processor accepts rates from 1 kHz; below about 3.4 kHz the shelf's 1682 Hz lies
    // at or past Nyquist.
    for (const auto sampleRate : { 1000.0, 2000.0, 3000.0, 3363.0, 3400.0, 8000.0 })
    {
        Biquad shelf, highPass;
        designKWeighting (shelf, highPass, sampleRate);

        // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
        for (const auto* b : { &shelf, &highPass })
        {
            // The denominator is 1 + a1/z + a2/z^2. A double pole at 0.9 gives a1 = -1.8 and a2 =
            // 0.81, which passes since 1.8 < 1.81; moved to 1.0 it gives 2 < 2 and fails.
            EXPECT_LT (std::abs (b->a2), 1.0) << sampleRate;
            EXPECT_LT (std::abs (b->a1), 1.0 + b->a2) << sampleRate;
        }

        // Runs the filters as well as checking the coefficients: a pole at radius 1.001 would grow
        // about 22000-fold over 10000 samples and break the bound of 10.
        const auto noise = makeNoise (1, 10000, 4);
        auto peak = 0.0;
        for (int i = 0; i < 10000; ++i)
            peak = std::max (peak, std::abs (highPass.process (shelf.process (noise.getSample (0, i)))));

        EXPECT_LT (peak, 10.0) << sampleRate;
    }
}

TEST (SidesHighPass, KeepsItsShapeAtTwentyHertzAnd192Kilohertz)
{
    // The lowest corner at the highest common rate puts the poles within 1e-3 of the unit
    // circle: the coefficients need double precision. |H| from the coefficients against the
    // bilinear Butterworth response, 1 / sqrt (1 + (tan (pi f0 / fs) / tan (pi f / fs))^16).
    constexpr double fs = 192000.0, f0 = 20.0;
    // Slope index 5 is order 8, hence four sections and the exponent 16 above. This Q is the
    // neutral one, which leaves the Butterworth shape unscaled.
    const auto c = designed (fs, f0, 5, 0.70710678);

    // Multiplies the section responses at one point of the unit circle; no samples are run, so
    // there is no settling time to wait for at 5 Hz.
    const auto magnitudeDb = [&c] (double f, bool inFloat)
    {
        const auto z = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * f / fs);
        std::complex<double> h (1.0);

        for (int k = 1; k <= c.numSections; ++k)
        {
            const auto& s = c.sections[k];
            // Rounds only the coefficients to float. The arithmetic stays in double, so the miss
            // seen in float mode comes from coefficient storage alone.
            const auto r = [inFloat] (double x) { return inFloat ? (double) (float) x : x; };
            h *= (r (s.b0) + r (s.b1) / z + r (s.b2) / (z * z)) / (1.0 + r (s.a1) / z + r (s.a2) / (z * z));
        }

        return 20.0 * std::log10 (std::abs (h));
    };

    for (const auto f : { 5.0, 10.0, 14.0, 20.0, 28.0, 40.0, 1000.0 })
    {
        const auto ratio = std::tan (juce::MathConstants<double>::pi * f0 / fs) / std::tan (juce::MathConstants<double>::pi * f / fs);
        // At the corner the ratio is 1, giving -10 log10 (2) = -3.01 dB. At 10 Hz it is about 2,
        // and 2^16 gives about -48.2 dB.
        const auto expectedDb = -10.0 * std::log10 (1.0 + std::pow (ratio, 16.0));

        EXPECT_NEAR (magnitudeDb (f, false), expectedDb, 0.01) << f << " Hz";

        // Float coefficients miss the corner by ten times as much.
        if (f == f0)
        {
            EXPECT_GT (std::abs (magnitudeDb (f, true) - expectedDb), 0.1);
        }
    }
}

TEST (SidesHighPass, EverySectionIsTheCookbookHighPassAtItsButterworthQ)
{
    // The sections' Qs of a Butterworth filter of the slope's order; the user's Q scales
    // only the last. Against the reference model's cookbook design of each section, with
    // the library's sine and cosine.
    constexpr double fs = 48000.0, f0 = 180.0;
    // Indexed by slope; each order adds 6 dB/oct, so index 4 is order 6 or 36 dB/oct. The loop
    // starts at 1 because order 1 has no second-order section to compare.
    constexpr int orders[] = { 1, 2, 3, 4, 6, 8 };

    for (int slope = 1; slope < 6; ++slope)
    {
        for (const auto userQ : { 0.5, 0.70710678, 3.0 })
        {
            const auto c = designed (fs, f0, slope, userQ);
            const auto order = orders[slope];
            // Integer division: order 3 counts one second-order section, and its remaining single
            // order is not compared here. The sections compared start at index 1.
            ASSERT_EQ (c.numSections, order / 2);

            for (int k = 1; k <= c.numSections; ++k)
            {
                SCOPED_TRACE (juce::String (order * 6) + " dB/oct, Q " + juce::String (userQ) + ", section " + juce::String (k));
                // Order 4 gives angles pi/8 and 3 pi/8, so Qs of 0.541 and 1.307; order 3 gives
                // pi/3 and a Q of 1. The last section has the highest Q.
                const auto theta = order % 2 != 0 ? k * juce::MathConstants<double>::pi / order
                                                  : (2 * k - 1) * juce::MathConstants<double>::pi / (2.0 * order);
                // For order 2 the two 0.7071 factors cancel and the section's Q is simply the
                // user's Q.
                const auto q = 1.0 / (2.0 * std::cos (theta)) * (k == c.numSections ? userQ / 0.70710678 : 1.0);

                reference::Biquad expected;
                reference::makeHighPassBiquad (expected, fs, f0, q);
                const auto& s = c.sections[k];

                for (const auto& [got, want] : { std::pair { s.b0, expected.b0 }, { s.b1, expected.b1 }, { s.b2, expected.b2 },
                                                 { s.a1, expected.a1 }, { s.a2, expected.a2 } })
                    EXPECT_NEAR (got, want, 1.0e-12 * std::max (1.0, std::abs (want)));
            }
        }
    }
}

TEST (KWeighting, DesignClearsStates)
{
    Biquad shelf, highPass;
    designKWeighting (shelf, highPass, rate);
    // A constant input leaves non-zero states behind, without which the zero checks below would
    // prove nothing.
    for (int i = 0; i < 10; ++i)
        highPass.process (shelf.process (1.0));

    designKWeighting (shelf, highPass, 44100.0);
    EXPECT_EQ (shelf.z1, 0.0);
    EXPECT_EQ (shelf.z2, 0.0);
    EXPECT_EQ (highPass.z1, 0.0);
    EXPECT_EQ (highPass.z2, 0.0);
}

//==============================================================================
TEST (SidesHighPass, SlopeZeroIsFirstOrderAndIgnoresQ)
{
    EXPECT_EQ (filterNoise (designed (rate, 300.0, 0, 0.1)), filterNoise (designed (rate, 300.0, 0, 2.0)));

    auto c = designed (rate, 300.0, 0, 0.707);
    // A first-order high-pass is down by a factor of sqrt (2) at its corner, which is 3.01 dB.
    EXPECT_NEAR (responseDb ([&] (double x) { return c.process (x); }, 300.0), -3.01, 0.05);
}

TEST (SidesHighPass, OutOfRangeInputsAreClamped)
{
    struct Case
    {
        const char* name;
        double sampleRate, frequency;
        int slopeIndex;
        double sameFrequency;
        int sameSlope;
    };

    // 980 Hz is 0.49 of the 2000 Hz rate. At Nyquist itself tan (pi f / fs) has no finite value,
    // so the corner has to stay below it.
    const Case cases[] = {
        { "slope 9 is 48 dB/oct", rate, 300.0, 9, 300.0, 5 },
        { "slope -3 is 6 dB/oct", rate, 300.0, -3, 300.0, 0 },
        { "1000 Hz at 2000 Hz is 980 Hz", 2000.0, 1000.0, 2, 980.0, 2 },
        { "below 1 Hz is 1 Hz", rate, 0.2, 3, 1.0, 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (filterNoise (designed (c.sampleRate, c.frequency, c.slopeIndex, 0.9)),
                   filterNoise (designed (c.sampleRate, c.sameFrequency, c.sameSlope, 0.9)))
            << c.name;

    // The single-section design applies the same frequency limit when called directly.
    Biquad clamped, reference;
    makeHighPassBiquad (clamped, 2000.0, 1000.0, 0.7);
    makeHighPassBiquad (reference, 2000.0, 980.0, 0.7);
    EXPECT_EQ (clamped.b0, reference.b0);
    EXPECT_EQ (clamped.a1, reference.a1);
    EXPECT_EQ (clamped.a2, reference.a2);
}

TEST (SidesHighPass, DisabledDesignPassesInputAndKeepsTheLastDesign)
{
    auto c = designed (rate, 400.0, 3, 0.707);
    // Frequency, slope and Q all differ from the first design, so overwriting the stored one would
    // show in the last comparison.
    designSidesHighPass (c, rate, 900.0, 5, 2.0, false);

    const auto noise = makeNoise (1, 256, 3);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (c.process (noise.getSample (0, i)), (double) noise.getSample (0, i));

    // Switches the cascade on without designing again; the reset gives it the same starting state
    // as the fresh design it is compared with.
    c.active = true;
    c.reset();
    EXPECT_EQ (filterNoise (c), filterNoise (designed (rate, 400.0, 3, 0.707)));
}

TEST (SidesHighPass, RedesignKeepsTheRunningState)
{
    auto c = designed (rate, 200.0, 5, 0.707);
    for (int i = 0; i < 100; ++i)
        c.process (1.0);

    // The copy freezes the states just before the redesign. Clearing them while audio runs would
    // make a parameter change audible as a jump.
    const auto before = c;
    designSidesHighPass (c, rate, 250.0, 5, 0.8, true);

    for (int k = 0; k < HighPassCascade::maxSections; ++k)
    {
        EXPECT_EQ (c.sections[k].z1, before.sections[k].z1);
        EXPECT_EQ (c.sections[k].z2, before.sections[k].z2);
    }
}
