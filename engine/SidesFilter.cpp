#include "engine/SidesFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Below 1 Hz the designs lose precision; near Nyquist the bilinear transform folds over.
    double clampFrequency (double frequency, double sampleRate) noexcept
    {
        return frequency < 1.0 ? 1.0 : std::min (frequency, 0.49 * sampleRate);
    }

    // Butterworth order of each slope choice: 6, 12, 18, 24, 36 and 48 dB/oct.
    constexpr int ordersBySlope[] = { 1, 2, 3, 4, 6, 8 };

    struct ButterworthQs
    {
        double q[6][4] {};
    };

    // The Q of each second-order section of each slope, worked out once: a design then
    // needs no cosine per section, only the one of its frequency.
    const ButterworthQs butterworthQs = []
    {
        ButterworthQs table;

        for (int slope = 0; slope < 6; ++slope)
        {
            const auto order = ordersBySlope[slope];
            const auto isOdd = (order % 2) != 0;

            for (int k = 1; k <= order / 2; ++k)
            {
                const auto theta = isOdd ? k * pi / order
                                         : (2 * k - 1) * pi / (2.0 * order);
                table.q[slope][k - 1] = 1.0 / (2.0 * std::cos (theta));
            }
        }

        return table;
    }();

    struct SinCos
    {
        double sin, cos;
    };

    // Up to 0.5 rad (the side filter's range from 25 kHz up) their series to w^17 and w^16,
    // within an ulp and with no library call; beyond that the library's.
    SinCos sinCosOf (double w) noexcept
    {
        if (! (w <= 0.5))
            return { std::sin (w), std::cos (w) };

        constexpr auto term = [] (int n, int sign)
        {
            auto f = 1.0;
            for (int k = 2; k <= n; ++k)
                f *= k;
            return sign / f;
        };

        // Both series by powers of w^2 in Estrin's order, sin w / w in lane 0 and cos w in
        // lane 1.
        const auto c = [&term] (int k)
        {
            const auto sign = k % 2 == 0 ? 1 : -1;
            return Double2::of (term (2 * k + 1, sign), term (2 * k, sign));
        };

        const auto w2 = Double2::broadcast (w * w);
        const auto w4 = w2 * w2;
        const auto w8 = w4 * w4;
        const auto series = ((c (0) + c (1) * w2) + (c (2) + c (3) * w2) * w4)
                          + ((c (4) + c (5) * w2) + (c (6) + c (7) * w2) * w4) * w8
                          + c (8) * (w8 * w8);

        return { series.lane0() * w, series.lane1() };
    }

    // The cookbook high-pass from the cosine and sine of its normalised frequency, with
    // a0 = 1 + sin w0 / 2Q folded into one division: two sections at once, the first in
    // lane 0 of q and the second in lane 1 (one section may be given twice).
    void writeHighPasses (Biquad& first, Biquad& second, double cosW0, double sinW0, Double2 q) noexcept
    {
        const auto twoQ = Double2::broadcast (2.0) * max (q, Double2::broadcast (0.05));
        const auto sinLanes = Double2::broadcast (sinW0);
        const auto scale = Double2::broadcast (1.0) / (twoQ + sinLanes);
        const auto gain = twoQ * scale;
        const auto b = Double2::broadcast (0.5 * (1.0 + cosW0)) * gain;
        const auto b1 = Double2::broadcast (-2.0) * b;
        const auto a1 = Double2::broadcast (-2.0 * cosW0) * gain;
        const auto a2 = (twoQ - sinLanes) * scale;

        first.b0 = first.b2 = b.lane0();
        first.b1 = b1.lane0();
        first.a1 = a1.lane0();
        first.a2 = a2.lane0();
        second.b0 = second.b2 = b.lane1();
        second.b1 = b1.lane1();
        second.a1 = a1.lane1();
        second.a2 = a2.lane1();
    }
} // namespace

void makeHighPassBiquad (Biquad& section, double sampleRate, double frequency, double q) noexcept
{
    const auto w0 = 2.0 * pi * clampFrequency (frequency, sampleRate) / sampleRate;
    writeHighPasses (section, section, std::cos (w0), std::sin (w0), Double2::broadcast (q));
}

void designSidesHighPass (HighPassCascade& cascade,
                          double sampleRate,
                          double frequency,
                          int slopeIndex,
                          double userQ,
                          bool enabled) noexcept
{
    cascade.active = enabled;

    if (! enabled)
        return;

    const auto slope = std::clamp (slopeIndex, 0, 5);
    const auto order = ordersBySlope[slope];
    const auto isOdd = (order % 2) != 0;
    // The division does not wait for the frequency.
    const auto w0 = clampFrequency (frequency, sampleRate) * (2.0 * pi / sampleRate);

    cascade.hasFirstOrder = isOdd;
    cascade.numSections = order / 2;

    if (isOdd)
    {
        const auto g = std::tan (0.5 * w0);
        const auto scale = 1.0 / (g + 1.0);
        auto& s = cascade.sections[0];
        s.b0 = scale;
        s.b1 = -scale;
        s.b2 = 0.0;
        s.a1 = (g - 1.0) * scale;
        s.a2 = 0.0;
    }

    const auto [sinW0, cosW0] = sinCosOf (w0);
    const auto last = cascade.numSections;

    // The user's Q shapes only the last, most resonant section.
    const auto qOf = [&] (int k)
    {
        const auto q = butterworthQs.q[slope][k - 1];
        return k == last ? q * (userQ / 0.70710678) : q;
    };

    // Two sections at a time; an odd last one on its own.
    for (int k = 1; k <= last; k += 2)
    {
        const auto other = std::min (k + 1, last);
        writeHighPasses (cascade.sections[k], cascade.sections[other], cosW0, sinW0, Double2::of (qOf (k), qOf (other)));
    }
}

void designKWeighting (Biquad& shelf, Biquad& highPass, double sampleRate) noexcept
{
    // The pre-filter of ITU-R BS.1770: a +4 dB high shelf near 1.7 kHz.
    const auto a = std::pow (10.0, 3.999843853973347 / 40.0);
    // Below about 3.4 kHz the shelf would lie past Nyquist, where its design is unstable.
    const auto w0 = 2.0 * pi * clampFrequency (1681.974450955533, sampleRate) / sampleRate;
    const auto cosW0 = std::cos (w0);
    const auto alpha = std::sin (w0) / (2.0 * 0.7071752369554196);
    const auto sqrtA2Alpha = 2.0 * std::sqrt (a) * alpha;
    const auto a0 = (a + 1.0) - (a - 1.0) * cosW0 + sqrtA2Alpha;

    shelf.b0 = a * ((a + 1.0) + (a - 1.0) * cosW0 + sqrtA2Alpha) / a0;
    shelf.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0) / a0;
    shelf.b2 = a * ((a + 1.0) + (a - 1.0) * cosW0 - sqrtA2Alpha) / a0;
    shelf.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW0) / a0;
    shelf.a2 = ((a + 1.0) - (a - 1.0) * cosW0 - sqrtA2Alpha) / a0;
    shelf.reset();

    // Its revised low-frequency B-curve: a second-order high-pass near 38 Hz.
    makeHighPassBiquad (highPass, sampleRate, 38.13547087602444, 0.5003270373238773);
    highPass.reset();
}

//==============================================================================
void Biquad2::setCoefficients (const Biquad& section) noexcept
{
    b0 = Double2::broadcast (section.b0);
    b1 = Double2::broadcast (section.b1);
    b2 = Double2::broadcast (section.b2);
    a1 = Double2::broadcast (section.a1);
    a2 = Double2::broadcast (section.a2);
}

void Biquad2::resetLanes (Double2 mask) noexcept
{
    const auto zero = Double2::broadcast (0.0);
    z1 = select (mask, zero, z1);
    z2 = select (mask, zero, z2);
}

void Biquad2::flushTinyStates() noexcept
{
    const auto tiny = Double2::broadcast (1.0e-30);
    const auto zero = Double2::broadcast (0.0);
    z1 = select (lessThan (abs (z1), tiny), zero, z1);
    z2 = select (lessThan (abs (z2), tiny), zero, z2);
}

void HighPassCascade2::setDesign (const HighPassCascade& design) noexcept
{
    numSections = 0;

    if (! design.active)
        return;

    if (design.hasFirstOrder)
        sections[numSections++].setCoefficients (design.sections[0]);

    for (int k = 1; k <= design.numSections && numSections < maxSections; ++k)
        sections[numSections++].setCoefficients (design.sections[k]);
}

void HighPassCascade2::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
}

void HighPassCascade2::resetLanes (Double2 mask) noexcept
{
    for (auto& s : sections)
        s.resetLanes (mask);
}

void HighPassCascade2::flushTinyStates() noexcept
{
    for (auto& s : sections)
        s.flushTinyStates();
}

Double2 HighPassCascade2::stateSum() const noexcept
{
    return (sections[0].stateSum() + sections[1].stateSum()) + (sections[2].stateSum() + sections[3].stateSum());
}
