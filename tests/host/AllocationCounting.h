#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread, including those made inside a hosted plug-in's
// binary: this executable replaces the C library's allocation functions, which every loaded module
// (and operator new) calls. Sanitizer builds keep their own allocator and count nothing.
namespace hosttest
{
/** False in sanitizer builds, where allocations are not counted. */
bool allocationCountingAvailable() noexcept;

/** Counts the allocations the constructing thread makes while this object lives. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    /** Allocations so far (malloc, calloc, realloc, aligned forms, operator new). */
    long count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long start;
};

/** Bytes the C library's allocator holds for the program right now. */
std::size_t heapBytesInUse() noexcept;
} // namespace hosttest
