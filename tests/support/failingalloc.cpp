/*
 * Replaces the program's global new and delete, so that a set number of coming allocations on one
 * thread throw. The throwing and nothrow forms of new share allocate(), which uses up a per-thread
 * countdown and adds to a total kept for all threads. Blocks come from malloc, so the deletes give
 * them to free.
 */
#include "tests/support/failingalloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local int failLeft = 0;
std::atomic<int> failed { 0 };

void* allocate(std::size_t size)
{
    if (failLeft > 0) {
        --failLeft;
        failed.fetch_add(1);
        throw std::bad_alloc();
    }
    // Zero bytes are asked for as one: malloc(0) may return null, which would pass here for memory
    // running out.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
} // namespace

void FailingAlloc::failNextHere(int allocations)
{
    failLeft = allocations;
}

int FailingAlloc::leftHere()
{
    return failLeft;
}

int FailingAlloc::failedSoFar()
{
    return failed.load();
}

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        // A forced failure uses up the countdown here too, but reaches the caller as null.
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
