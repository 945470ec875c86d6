#pragma once

// Blocks of the region that one owner rewrites while anyone may read them. The counter is odd
// exactly while a write is in progress; a reader's copy is good when the counter was even before
// the copy and unchanged after it.

#include "SharedAtomics.h"

#include <cstdint>
#include <type_traits>

namespace kelto::link::sequence
{
inline constexpr int kReadAttempts = 8;

/** Runs writeData between the two counter steps. Only the block's owner may call this. */
template <typename WriteData> void writeGuarded (std::int32_t& counter, WriteData&& writeData) noexcept
{
    auto s = static_cast<std::uint32_t> (shared::load (counter));
    s += s & 1u; // a counter left odd by a writer that died mid-write: start from the next even value

    shared::store (counter, static_cast<std::int32_t> (s + 1u));
    shared::fullFence();
    writeData();
    shared::fullFence();
    shared::store (counter, static_cast<std::int32_t> (s + 2u));
}

template <typename Block> void write (std::int32_t& counter, Block& target, const Block& source) noexcept
{
    static_assert (std::is_trivially_copyable_v<Block>);
    writeGuarded (counter, [&] { shared::copy (&target, &source, sizeof (Block)); });
}

/** Copies the block, trying up to kReadAttempts times. True when the copy is untorn; otherwise copy
    holds what the last attempt copied (unchanged if every attempt saw a write in progress). */
template <typename Block> bool read (const std::int32_t& counter, const Block& source, Block& copy) noexcept
{
    static_assert (std::is_trivially_copyable_v<Block>);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
    {
        const auto before = shared::load (counter);
        if ((before & 1) != 0)
            continue;

        shared::copy (&copy, &source, sizeof (Block));
        shared::fullFence();
        if (shared::load (counter) == before)
            return true;
    }
    return false;
}
} // namespace kelto::link::sequence
