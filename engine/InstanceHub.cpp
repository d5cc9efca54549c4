/*
 * Keeps the list of registered entries and, on a low-priority thread, turns each entry's ring into
 * smoothed band shares and a centroid. The thread sleeps until an editor is counted in, then makes
 * passes: analysePass copies the list, and analyseEntries takes the lock afresh for each entry and
 * checks that it is still registered. Within Analyser, the ring is copied and measured, quiet or
 * unusable input is dropped, and the rest is windowed, transformed, summed into bands and blended
 * into the entry. An entry must leave before it is destroyed, since the list holds bare pointers.
 */
#include "engine/InstanceHub.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int fftOrder = 12;
    constexpr int fftSize = 1 << fftOrder;
    static_assert (fftSize == HubEntry::ringSize, "one transform covers the whole ring");

    constexpr double lowestBandHz = 30.0;
    // 45 sixth-octave bands from 30 Hz would reach about 5430 Hz, so this limit falls inside the
    // last band: 5000 Hz lies 44.28 bands up, in band 44.
    constexpr double highestHz = 5000.0;
    constexpr double bandsPerOctave = 6.0;

    constexpr double quietEnergy = 1.0e-6;        // a mean square below -60 dBFS
    constexpr double relativeQuietEnergy = 0.000316; // 35 dB below the decaying peak
    // Halves the peak in about 99 passes, roughly 6 s, so the relative gate reopens for quieter
    // material after a loud part.
    constexpr double peakDecayPerPass = 0.993;

    constexpr int maxAnalysisCount = 1000000;
    constexpr double slowestSmoothing = 0.0075;   // about 8 s at one pass per 60 ms
}

//==============================================================================
InstanceHub::Analyser::Analyser()
    : fft (fftOrder),
      window ((size_t) fftSize, 0.0f)
{
    // The window is left unnormalised: its gain scales every band alike and cancels when the bands
    // are divided by their total.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
    entries.ensureStorageAllocated (256);
}

double InstanceHub::Analyser::copyRing (const HubEntry& entry) noexcept
{
    // The acquire pairs with the release in pushSamples, so the values written before this index
    // are visible.
    const auto w = entry.writeIndex.load (std::memory_order_acquire);
    auto* work = fft.getInput();

    // Four sums side by side keep the adds from waiting on each other.
    double sums[4] {};

    for (int k = 0; k < fftSize; k += 4)
    {
        for (int j = 0; j < 4; ++j)
        {
            // The write index names the next slot to fill, which holds the oldest value. With w at
            // 4094 the order is 4094, 4095, 0, 1 and so on.
            const auto x = entry.ring[(w + k + j) & (HubEntry::ringSize - 1)].load (std::memory_order_relaxed);
            work[k + j] = x;
            sums[j] += (double) x * (double) x;
        }
    }

    return (sums[0] + sums[1] + sums[2] + sums[3]) / fftSize;
}

// At a ring rate of 12000 a bin is 2.93 Hz wide. Bin 10 (29.3 Hz) is skipped, band 0 takes bin 11
// (32.2 Hz), and band 1 starts at bin 12 (35.2 Hz).
void InstanceHub::Analyser::mapBands (float rate)
{
    const auto binHz = (double) rate / fftSize;
    const auto log2Lowest = std::log2 (lowestBandHz);
    int k = 1;

    while (k < fftSize / 2 && k * binHz < lowestBandHz)
        ++k;

    // Bands are ranges of bins, since a bin's band only grows with its frequency.
    for (int band = 0; band < HubEntry::numBands; ++band)
    {
        bandStart[band] = k;

        // Breaking leaves k on the first bin of a higher band, so the next band starts there. A
        // band that no bin falls into gets equal bounds and sums to zero.
        for (; k < fftSize / 2 && k * binHz <= highestHz; ++k)
            if (juce::jlimit (0, HubEntry::numBands - 1, (int) ((std::log2 (k * binHz) - log2Lowest) * bandsPerOctave)) > band)
                break;
    }

    bandStart[HubEntry::numBands] = k;
    mappedRate = rate;
}

void InstanceHub::Analyser::analyse (HubEntry& entry) noexcept
{
    if (! fft.isReady())
        return;

    const auto energy = copyRing (entry);

    // A non-finite input would otherwise stick in the peak and the shares for good.
    if (! std::isfinite (energy))
        return;

    // Updated before the gate, so the peak also decays during quiet passes.
    entry.peakEnergy = std::max (entry.peakEnergy * peakDecayPerPass, energy);

    // A quiet pass leaves the shares and the centroid as they were, so a pause does not wipe the
    // last result.
    if (energy < quietEnergy || energy < entry.peakEnergy * relativeQuietEnergy)
        return;

    const auto rate = entry.ringRate.load (std::memory_order_relaxed);

    if (! (rate > 0.0f && std::isfinite (rate)))
        return;

    juce::FloatVectorOperations::multiply (fft.getInput(), window.data(), fftSize);
    fft.perform();

    if (rate != mappedRate)
        mapBands (rate);

    // Only the bins the bands cover, as energies: no magnitude is needed.
    const auto* bins = fft.getOutput();
    double bands[HubEntry::numBands] {};
    double total = 0.0;

    for (int band = 0; band < HubEntry::numBands; ++band)
    {
        double sum = 0.0;

        for (int k = bandStart[band]; k < bandStart[band + 1]; ++k)
            sum += (double) bins[k].real() * bins[k].real() + (double) bins[k].imag() * bins[k].imag();

        bands[band] = sum;
        total += sum;
    }

    if (! (total > 0.0 && std::isfinite (total)))
        return;

    entry.analysisCount = std::min (entry.analysisCount + 1, maxAnalysisCount);
    // The first pass gives 1 and replaces the initial zeros, the second 1/2, the third 1/3: a
    // plain mean. From the 134th on, 0.0075 is the larger and the mean becomes a slow exponential
    // one.
    const auto alpha = std::max (slowestSmoothing, 1.0 / entry.analysisCount);
    const auto log2Lowest = std::log2 (lowestBandHz);

    double shareSum = 0.0, weighted = 0.0;

    for (int i = 0; i < HubEntry::numBands; ++i)
    {
        auto& share = entry.bandShares[i];
        share += (bands[i] / total - share) * alpha;
        shareSum += share;
        // Averages band centres in octaves, not hertz. Energy in band 0 alone gives 30 * 2^(1/12),
        // about 31.8 Hz.
        weighted += (log2Lowest + (i + 0.5) / bandsPerOctave) * share;
    }

    if (shareSum > 0.0)
        entry.centroidHz.store ((float) std::exp2 (weighted / shareSum), std::memory_order_relaxed);
}

//==============================================================================
InstanceHub::InstanceHub()
    : juce::Thread ("Veltrane analysis")
{
    startThread (juce::Thread::Priority::low);
}

InstanceHub::~InstanceHub()
{
    // Hosts unload plug-ins on their main thread: the thread ends within one entry's analysis.
    signalThreadShouldExit();
    // Ends a wait early, including the endless one in run; the exit flag is already set when the
    // thread wakes.
    notify();
    stopThread (stopTimeoutMs);
}

//==============================================================================
void InstanceHub::join (HubEntry& entry)
{
    {
        const juce::ScopedLock sl (lock);
        instances.addIfNotAlreadyThere (&entry);
    }

    changeBroadcaster.sendChangeMessage();
}

void InstanceHub::leave (HubEntry& entry)
{
    {
        // Waits here while the analysis holds this entry.
        const juce::ScopedLock sl (lock);
        instances.removeFirstMatchingValue (&entry);
    }

    // Called after the lock is released, with the entry already out of the list but still alive,
    // so a listener may query the hub or compare addresses.
    listeners.call ([&entry] (Listener& l) { l.instanceRemoved (entry); });
    changeBroadcaster.sendChangeMessage();
}

int InstanceHub::indexOf (const HubEntry* entry) const
{
    const juce::ScopedLock sl (lock);
    return instances.indexOf (const_cast<HubEntry*> (entry));
}

juce::Array<HubEntry*> InstanceHub::getInstances() const
{
    const juce::ScopedLock sl (lock);
    return instances;
}

void InstanceHub::editorOpened()
{
    // fetch_add returns the count before the addition, so only the step from 0 to 1 wakes the
    // thread.
    if (openEditors.fetch_add (1) == 0)
        notify();
}

void InstanceHub::editorClosed()
{
    openEditors.fetch_sub (1);
}

//==============================================================================
void InstanceHub::analysePass (Analyser& analyser)
{
    {
        const juce::ScopedLock sl (lock);
        analyser.entries.clearQuick();
        analyser.entries.addArray (instances);
    }

    analyseEntries (analyser.entries, analyser);
}

void InstanceHub::analyseEntries (const juce::Array<HubEntry*>& entries, Analyser& analyser)
{
    for (auto* entry : entries)
    {
        if (threadShouldExit())
            return;

        // Taken per entry and not for the whole pass, so a leaving processor need not wait for the
        // other entries' analyses.
        const juce::ScopedLock sl (lock);

        // An entry that left since the copy was taken may already be gone.
        if (instances.contains (entry))
            analyser.analyse (*entry);
    }
}

void InstanceHub::run()
{
    Analyser analyser;

    while (! threadShouldExit())
    {
        if (openEditors.load() <= 0)
        {
            // A notify that arrives between the check and this call is kept by the thread's event,
            // so the wake is not lost; the loop then reads the count again.
            wait (-1);
            continue;
        }

        analysePass (analyser);
        wait (passIntervalMs);
    }
}
