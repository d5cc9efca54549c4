// The counter the real-time tests rely on: it must see every way the framework allocates.

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "AllocationCounter.h"

#include <cstdlib>

namespace
{
    // Stored where the optimiser must assume it is read, so no allocation is left out.
    void* volatile lastAllocation = nullptr;
}

TEST (AllocationCounter, CountsNewMallocCallocAndRealloc)
{
#if ! VELTRANE_COUNT_MALLOC
    GTEST_SKIP() << "malloc is not wrapped in this build";
#endif

    {
        veltrane::test::ScopedAllocationCounter counter;
        lastAllocation = std::malloc (16);
        EXPECT_EQ (counter.getCount(), 1u);
        lastAllocation = std::realloc (lastAllocation, 4096);
        EXPECT_EQ (counter.getCount(), 2u);
        std::free (lastAllocation);
        lastAllocation = std::calloc (8, 8);
        EXPECT_EQ (counter.getCount(), 3u);
        std::free (lastAllocation);
        int* volatile object = new int (1);
        delete object;
        EXPECT_EQ (counter.getCount(), 4u);
    }

    // The framework's audio buffers take their memory with malloc or calloc.
    veltrane::test::ScopedAllocationCounter counter;
    juce::AudioBuffer<float> buffer (2, 512);
    EXPECT_GE (counter.getCount(), 1u);
}
