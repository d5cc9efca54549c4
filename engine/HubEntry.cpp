#include "engine/HubEntry.h"

HubEntry::HubEntry (VeltraneProcessor* owner) noexcept
    : processor (owner)
{
    for (auto& value : ring)
        value.store (0.0f, std::memory_order_relaxed);
}

void HubEntry::pushSamples (const float* samples, int count, double sampleRate) noexcept
{
    ringRate.store ((float) (sampleRate / decimation), std::memory_order_relaxed);

    auto w = writeIndex.load (std::memory_order_relaxed);
    auto sum = accumSum;
    auto pending = accumCount;

    for (int i = 0; i < count; ++i)
    {
        sum += samples[i];

        if (++pending == decimation)
        {
            ring[w].store (sum * (1.0f / decimation), std::memory_order_relaxed);
            w = (w + 1) & (ringSize - 1);
            sum = 0.0f;
            pending = 0;
        }
    }

    accumSum = sum;
    accumCount = pending;
    writeIndex.store (w, std::memory_order_release);
}
