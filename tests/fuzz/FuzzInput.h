#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvo::fuzz
{
/** Little-endian reads from a fuzz input, with zeros past its end. */
class FuzzInput
{
public:
    FuzzInput (const std::uint8_t* bytes, std::size_t size) noexcept : data (bytes), remaining (size) {}

    std::size_t left() const noexcept { return remaining; }
    std::uint8_t byte() noexcept;
    std::uint16_t word16() noexcept;

    /** Up to count bytes from where the input stands; fewer at its end. */
    std::size_t take (std::size_t count, const std::uint8_t*& start) noexcept;

private:
    const std::uint8_t* data;
    std::size_t remaining;
};
} // namespace zarvo::fuzz
