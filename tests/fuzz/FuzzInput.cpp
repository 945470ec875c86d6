/*
 * Hands out the input front to back through one cursor that stops at the end.
 */
#include "FuzzInput.h"

#include <algorithm>

namespace zarvo::fuzz
{
std::uint8_t FuzzInput::byte() noexcept
{
    if (remaining == 0)
        return 0;
    --remaining;
    return *data++;
}

std::uint16_t FuzzInput::word16() noexcept
{
    // Read in its own statement: within one expression the two calls could run in either order.
    const auto low = byte();
    return static_cast<std::uint16_t> (low | (byte() << 8));
}

std::size_t FuzzInput::take (std::size_t count, const std::uint8_t*& start) noexcept
{
    const auto n = std::min (count, remaining);
    start = data;
    data += n;
    remaining -= n;
    return n;
}
} // namespace zarvo::fuzz
