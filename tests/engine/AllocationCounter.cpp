#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if VELTRANE_COUNT_MALLOC
// The engine test program is linked with --wrap for malloc, calloc and realloc, so that the
// framework's buffers (which allocate with them rather than with new) are counted too.
extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);
}
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void count()
{
    if (counting)
        ++allocations;
}

// Counted here already: not through the wrapper again.
void* uncountedMalloc (std::size_t size)
{
#if VELTRANE_COUNT_MALLOC
    return __real_malloc (size);
#else
    return std::malloc (size);
#endif
}

void* allocate (std::size_t size)
{
    count();

    if (auto* p = uncountedMalloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

#if VELTRANE_COUNT_MALLOC
extern "C"
{
    void* __wrap_malloc (std::size_t size)
    {
        count();
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t numElements, std::size_t size)
    {
        count();
        return __real_calloc (numElements, size);
    }

    void* __wrap_realloc (void* p, std::size_t size)
    {
        count();
        return __real_realloc (p, size);
    }
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace veltrane::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

std::size_t ScopedAllocationCounter::getCount() const { return allocations; }
} // namespace veltrane::test
