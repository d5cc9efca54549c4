#pragma once

#include <cstddef>

namespace veltrane::test
{
/** Counts the heap allocations this thread makes while the object lives; the test
    program replaces the global operator new to do so. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;
};
} // namespace veltrane::test
