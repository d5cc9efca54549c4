/*
 * Reads 4096 samples from an entry's ring, rejects quiet input, and folds a Hann-windowed spectrum
 * into smoothed sixth-octave band shares and a centroid frequency. Peak, count and shares live in
 * the entry; the analyser owns only scratch memory and a log2 table, so one analyser can serve
 * several entries but its calls must not overlap. An early return leaves shares and centroid as
 * they were.
 */
#include "ReferenceAnalyser.h"

#include <algorithm>
#include <cmath>

namespace engine_test
{
    namespace
    {
        constexpr int fftOrder = 12;
        constexpr int fftSize = 1 << fftOrder;
    }

    ReferenceAnalyser::ReferenceAnalyser()
        : fft (fftOrder),
          window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false),
          work ((size_t) (2 * fftSize), 0.0f),
          log2Table ((size_t) (fftSize / 2), 0.0)
    {
    }

    void ReferenceAnalyser::analyse (HubEntry& entry) noexcept
    {
        const auto w = entry.writeIndex.load (std::memory_order_acquire);
        double sumSquares = 0.0;

        for (int k = 0; k < fftSize; ++k)
        {
            // The mask wraps the index in place of a modulo, which needs ringSize to be a power of
            // two.
            const auto x = entry.ring[(w + k) & (HubEntry::ringSize - 1)].load (std::memory_order_relaxed);
            work[(size_t) k] = x;
            sumSquares += (double) x * (double) x;
        }

        std::fill (work.begin() + fftSize, work.end(), 0.0f);

        const auto energy = sumSquares / fftSize;

        // An infinite energy would stick in peakEnergy, since no decay brings it down.
        if (! std::isfinite (energy))
            return;

        entry.peakEnergy = std::max (entry.peakEnergy * 0.993, energy);

        if (energy < 1.0e-6 || energy < entry.peakEnergy * 0.000316)
            return;

        const auto rate = entry.ringRate.load (std::memory_order_relaxed);

        if (! (rate > 0.0f && std::isfinite (rate)))
            return;

        window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);

        const auto binHz = (double) rate / fftSize;

        // The table depends on the rate alone, so entries of equal rate share it.
        if (rate != tableRate)
        {
            for (int k = 1; k < fftSize / 2; ++k)
                log2Table[(size_t) k] = std::log2 (k * binHz);

            tableRate = rate;
        }

        const auto log2Lowest = std::log2 (30.0);
        double bands[HubEntry::numBands] {};
        double total = 0.0;

        for (int k = 1; k < fftSize / 2; ++k)
        {
            const auto f = k * binHz;

            if (f < 30.0)
                continue;

            if (f > 5000.0)
                break;

            const auto magnitude = (double) work[(size_t) k];
            const auto e = magnitude * magnitude;
            // Six bands per octave from 30 Hz: 100 Hz lies 1.737 octaves up, times 6 is 10.42, so
            // band 10.
            const auto band = juce::jlimit (0, HubEntry::numBands - 1, (int) ((log2Table[(size_t) k] - log2Lowest) * 6.0));
            bands[band] += e;
            total += e;
        }

        if (! (total > 0.0 && std::isfinite (total)))
            return;

        entry.analysisCount = std::min (entry.analysisCount + 1, 1000000);
        // A plain mean up to a count of 133; from 134 on the floor of 0.0075 makes it a running
        // one.
        const auto alpha = std::max (0.0075, 1.0 / entry.analysisCount);

        double shareSum = 0.0, weighted = 0.0;

        for (int i = 0; i < HubEntry::numBands; ++i)
        {
            auto& share = entry.bandShares[i];
            share += (bands[i] / total - share) * alpha;
            shareSum += share;
            weighted += (log2Lowest + (i + 0.5) / 6.0) * share;
        }

        if (shareSum > 0.0)
            entry.centroidHz.store ((float) std::exp2 (weighted / shareSum), std::memory_order_relaxed);
    }
}
