#include "engine/HubEntry.h"
#include "engine/SimdLanes.h"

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
    int i = 0;

    const auto store = [this, &w] (float groupSum) noexcept
    {
        ring[w].store (groupSum * (1.0f / decimation), std::memory_order_relaxed);
        w = (w + 1) & (ringSize - 1);
    };

    // Completes the group the previous call left open, one sample at a time.
    for (; pending > 0 && i < count; ++i)
    {
        sum += samples[i];

        if (++pending == decimation)
        {
            store (sum);
            sum = 0.0f;
            pending = 0;
        }
    }

    // Whole groups, added in the same order as one by one, so the values are the same:
    // four groups at a time, their first samples in one register, their second in the next.
    static_assert (decimation == 4);

    for (; pending == 0 && i + 4 * decimation <= count; i += 4 * decimation)
    {
        auto first = Float4::load (samples + i), second = Float4::load (samples + i + 4);
        auto third = Float4::load (samples + i + 8), fourth = Float4::load (samples + i + 12);
        transpose (first, second, third, fourth);

        float sums[4];
        (((first + second) + third) + fourth).store (sums);

        for (const auto groupSum : sums)
            store (groupSum);
    }

    for (; pending == 0 && i + decimation <= count; i += decimation)
        store (((samples[i] + samples[i + 1]) + samples[i + 2]) + samples[i + 3]);

    for (; i < count; ++i)
    {
        sum += samples[i];
        ++pending;
    }

    accumSum = sum;
    accumCount = pending;
    writeIndex.store (w, std::memory_order_release);
}
