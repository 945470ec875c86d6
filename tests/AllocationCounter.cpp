/*
 * Replaces C allocation functions and the operator new family so that an allocation made while a
 * flag is up adds one to a tally. Both flag and tally are thread-local, and an AllocationCounter
 * switches them: its constructor zeroes the tally and raises the flag, its destructor lowers it.
 * Counters on one thread share that state, so a nested one would restart the outer count and stop
 * it early. Under AddressSanitizer the C functions stay untouched and operator new does the
 * counting.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Counts at the lowest level available: the C allocator (JUCE's HeapBlock uses it directly) when
// this binary may replace it, operator new when a sanitizer owns malloc. GCC announces
// AddressSanitizer with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
 #define ZARVO_COUNT_IN_OPERATOR_NEW 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define ZARVO_COUNT_IN_OPERATOR_NEW 1
 #endif
#endif
#ifndef ZARVO_COUNT_IN_OPERATOR_NEW
 #define ZARVO_COUNT_IN_OPERATOR_NEW 0
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if !ZARVO_COUNT_IN_OPERATOR_NEW
extern "C"
{
// The C library's own entry points. The replacements below must forward to these, because calling
// malloc from inside malloc would recurse without end.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Each call counts as one, even when the block shrinks or is resized in place.
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// FFTW's allocator uses this one.
void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    // This function reports failure through its return value, so callers test for 0 rather than
    // for a null pointer.
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}
#endif

namespace
{
void* allocate (std::size_t size)
{
    // With malloc replaced, the call below already counts; noting it here too would make one new
    // count as two.
    if (ZARVO_COUNT_IN_OPERATOR_NEW)
        noteAllocation();

    // malloc (0) may return null, which would look like exhausted memory, yet operator new must
    // return a valid pointer for size 0.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (ZARVO_COUNT_IN_OPERATOR_NEW)
        noteAllocation();

    void* p = nullptr;
    if (posix_memalign (&p, static_cast<std::size_t> (alignment), size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow (std::size_t size) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        // The nothrow forms report failure as null, so the bad_alloc thrown by allocate ends here.
        return nullptr;
    }
}
} // namespace

// The whole family is replaced together: each form gets its memory from the C allocator, so each
// delete can hand it to free, aligned or not.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace zarvo::test
{
AllocationCounter::AllocationCounter()
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

// Reads the calling thread's tally, so call it on the thread that made the counter.
std::size_t AllocationCounter::count() const { return allocations; }
} // namespace zarvo::test
