#pragma once

#include <cstddef>

namespace veltrane::test
{
/** Counts the heap allocations this thread makes while the object lives: operator new,
    which the test program replaces, and malloc, calloc and realloc, which it wraps
    (except with MinGW, see tests/CMakeLists.txt). */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;
};
} // namespace veltrane::test
