#pragma once

#include <cstddef>

namespace zarvo::test
{
/** Counts mutex acquisitions (pthread_mutex_lock and pthread_mutex_trylock, which JUCE's
    CriticalSection and std::mutex both come down to) made on the current thread while alive. The
    test binary interposes those two functions to make the count. */
class LockCounter
{
public:
    LockCounter();
    ~LockCounter();

    std::size_t count() const;

    /** False where a sanitizer owns the mutex functions and nothing can be counted. */
    static bool isAvailable() noexcept;
};
} // namespace zarvo::test
