#pragma once

#include <atomic>

class VeltraneProcessor;

/** One processor's record in the instance hub, a member of the processor.

    The audio thread publishes its input ring and output meters here without a lock; the
    analysis thread reads the ring and writes the band shares and centroid back, only
    while it holds the hub's lock and the entry is still registered. */
struct HubEntry
{
    static constexpr int ringSize = 4096;   // a power of two, so positions wrap with a mask
    static constexpr int decimation = 4;    // input samples averaged into one ring value
    static constexpr int numBands = 45;     // sixth-octave bands from 30 Hz

    explicit HubEntry (VeltraneProcessor* owner) noexcept;

    /** Audio thread: averages the samples in groups of four (groups continue across
        calls) into the ring and publishes the new write index after the values. */
    void pushSamples (const float* samples, int count, double sampleRate) noexcept;

    //==============================================================================
    VeltraneProcessor* const processor;

    // Written by the audio thread, read by the analysis thread and the editors.
    std::atomic<float> ring[ringSize];
    std::atomic<int> writeIndex { 0 };      // stored with release after the values it covers
    std::atomic<float> ringRate { 12000.0f };
    std::atomic<float> levelDb { -120.0f };
    std::atomic<float> sideShare { 0.0f };

    // Written by the analysis thread; 0 until an analysis has succeeded.
    std::atomic<float> centroidHz { 0.0f };

    // The audio thread's alone.
    float accumSum = 0.0f;
    int accumCount = 0;

    // The analysis thread's alone.
    double bandShares[numBands] {};
    int analysisCount = 0;
    double peakEnergy = 0.0;

private:
    HubEntry (const HubEntry&) = delete;
    HubEntry& operator= (const HubEntry&) = delete;
};
