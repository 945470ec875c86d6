#include "LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

// ThreadSanitizer intercepts the mutex functions itself and must keep seeing every call.
#if defined(__SANITIZE_THREAD__)
 #define ZARVO_COUNT_LOCKS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define ZARVO_COUNT_LOCKS 0
 #endif
#endif
#ifndef ZARVO_COUNT_LOCKS
 #define ZARVO_COUNT_LOCKS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t locks = 0;
} // namespace

#if ZARVO_COUNT_LOCKS
namespace
{
using MutexFunction = int (*) (pthread_mutex_t*);

// Resolved on first use rather than in a static constructor, because other constructors lock
// mutexes before ours would run. dlsym takes the loader's own lock, not this function.
MutexFunction resolve (std::atomic<MutexFunction>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }
    return function;
}

std::atomic<MutexFunction> realLock { nullptr };
std::atomic<MutexFunction> realTryLock { nullptr };
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++locks;
    return resolve (realLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (counting)
        ++locks;
    return resolve (realTryLock, "pthread_mutex_trylock") (mutex);
}
}
#endif

namespace zarvo::test
{
LockCounter::LockCounter()
{
    locks = 0;
    counting = true;
}

LockCounter::~LockCounter() { counting = false; }

std::size_t LockCounter::count() const { return locks; }

bool LockCounter::isAvailable() noexcept { return ZARVO_COUNT_LOCKS != 0; }
} // namespace zarvo::test
