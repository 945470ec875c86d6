#pragma once

// Whole-word atomic access to fields of the shared region. The region is plain memory mapped by
// several processes, so its fields are ordinary integers reached through the compiler's atomic
// built-ins (lock-free for 32- and 64-bit words on this platform, signed arithmetic wrapping).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelto::link::shared
{
template <typename T>
inline constexpr bool kIsWord = std::is_integral_v<T> && (sizeof (T) == 4 || sizeof (T) == 8) &&
                                __atomic_always_lock_free (sizeof (T), nullptr);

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

namespace detail
{
template <typename Word> void copyAs (unsigned char* out, const unsigned char* in, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto word = __atomic_load_n (reinterpret_cast<const Word*> (in) + i, __ATOMIC_RELAXED);
        __atomic_store_n (reinterpret_cast<Word*> (out) + i, word, __ATOMIC_RELAXED);
    }
}
} // namespace detail

/** Copies bytes to or from the region as relaxed atomic words: the widest that both addresses are
    aligned for. A block a writer is changing meanwhile then comes out torn, which its sequence
    counter reveals, instead of being a data race. */
inline void copy (void* target, const void* source, std::size_t bytes) noexcept
{
    auto* out = static_cast<unsigned char*> (target);
    const auto* in = static_cast<const unsigned char*> (source);
    const auto alignment = reinterpret_cast<std::uintptr_t> (out) | reinterpret_cast<std::uintptr_t> (in);

    std::size_t done = 0;
    if ((alignment & 7u) == 0)
    {
        done = bytes / 8 * 8;
        detail::copyAs<std::uint64_t> (out, in, bytes / 8);
    }
    else if ((alignment & 3u) == 0)
    {
        done = bytes / 4 * 4;
        detail::copyAs<std::uint32_t> (out, in, bytes / 4);
    }
    detail::copyAs<unsigned char> (out + done, in + done, bytes - done);
}

/** One float of the region, as a relaxed atomic word. */
inline float loadFloat (const float& field) noexcept
{
    float value;
    __atomic_load (&field, &value, __ATOMIC_RELAXED);
    return value;
}

inline void storeFloat (float& field, float value) noexcept
{
    __atomic_store (&field, &value, __ATOMIC_RELAXED);
}

/** count floats of the region from source (or zeros when source is null), as relaxed atomic words:
    two floats to a word wherever the target is aligned for it, which takes a third of the instructions
    one float at a time does. Readers may read them float by float. */
inline void storeFloats (float* target, const float* source, int count) noexcept
{
    int k = 0;
    if (count > 0 && (reinterpret_cast<std::uintptr_t> (target) & 7u) != 0)
    {
        storeFloat (target[0], source != nullptr ? source[0] : 0.0f);
        k = 1;
    }
    for (; k + 2 <= count; k += 2)
    {
        std::uint64_t pair = 0;
        if (source != nullptr)
            std::memcpy (&pair, source + k, sizeof (pair));
        __atomic_store_n (reinterpret_cast<std::uint64_t*> (target + k), pair, __ATOMIC_RELAXED);
    }
    if (k < count)
        storeFloat (target[k], source != nullptr ? source[k] : 0.0f);
}
} // namespace kelto::link::shared
