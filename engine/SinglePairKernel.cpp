/*
 * Answers whether the wide kernel may run, from a processor check made once at static
 * initialisation and a runtime switch that can veto it but never force it on.
 */
#include "engine/SinglePairKernel.h"

#include <atomic>

namespace
{
    bool processorHasWideLanes() noexcept
    {
    #if VELTRANE_WIDE_LANES
        // Fills in the processor data the next line queries, since this runs during static
        // initialisation.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    #else
        return false;
    #endif
    }

    const bool wideLanesPresent = processorHasWideLanes();
    std::atomic<bool> wideLanesAllowed { true };
} // namespace

bool singlePairKernel::available() noexcept
{
    // Relaxed order is enough, as the flag publishes no other data.
    return wideLanesPresent && wideLanesAllowed.load (std::memory_order_relaxed);
}

bool singlePairKernel::processorHasIt() noexcept
{
    return wideLanesPresent;
}

void singlePairKernel::allow (bool allowed) noexcept
{
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
}
