#pragma once

// Whole-word atomic access to fields of the shared region. The region is plain memory mapped by
// several processes, so its fields are ordinary integers reached through the compiler's atomic
// built-ins (lock-free for 32- and 64-bit words on this platform, signed arithmetic wrapping).

#include <cstdint>
#include <type_traits>

namespace kelto::link::shared
{
template <typename T>
inline constexpr bool kIsWord = std::is_integral_v<T> && (sizeof (T) == 4 || sizeof (T) == 8) &&
                                __atomic_always_lock_free (sizeof (T), 0);

template <typename T> T load (const T& field) noexcept
{
    static_assert (kIsWord<T>);
    return __atomic_load_n (&field, __ATOMIC_ACQUIRE);
}

template <typename T> void store (T& field, T value) noexcept
{
    static_assert (kIsWord<T>);
    __atomic_store_n (&field, value, __ATOMIC_RELEASE);
}

/** Replaces expected by desired if the field holds expected; otherwise expected receives the field. */
template <typename T> bool compareAndSwap (T& field, T& expected, T desired) noexcept
{
    static_assert (kIsWord<T>);
    return __atomic_compare_exchange_n (&field, &expected, desired, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST);
}

template <typename T> T fetchAdd (T& field, T amount) noexcept
{
    static_assert (kIsWord<T>);
    return __atomic_fetch_add (&field, amount, __ATOMIC_SEQ_CST);
}

template <typename T> T fetchOr (T& field, T bits) noexcept
{
    static_assert (kIsWord<T>);
    return __atomic_fetch_or (&field, bits, __ATOMIC_SEQ_CST);
}

template <typename T> T fetchAnd (T& field, T bits) noexcept
{
    static_assert (kIsWord<T>);
    return __atomic_fetch_and (&field, bits, __ATOMIC_SEQ_CST);
}

template <typename T> T exchange (T& field, T value) noexcept
{
    static_assert (kIsWord<T>);
    return __atomic_exchange_n (&field, value, __ATOMIC_SEQ_CST);
}

inline void fullFence() noexcept
{
    __atomic_thread_fence (__ATOMIC_SEQ_CST);
}
} // namespace kelto::link::shared
