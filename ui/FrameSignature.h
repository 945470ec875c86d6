#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kelto::ui
{
/** A fingerprint of what a component's next paint would show, folded from the values it paints
    with. A tick that meets the fingerprint of the last paint again has nothing new to show and
    skips the repaint. Positions go in at the step that shows on screen (a quarter of a device
    pixel, say), so a value that moves less than that changes nothing. */
class FrameSignature
{
public:
    void add (std::uint64_t value) noexcept
    {
        hash = (hash ^ value) * kMultiplier;
        hash ^= hash >> 29;
    }

    void add (int value) noexcept { add (static_cast<std::uint64_t> (static_cast<std::int64_t> (value))); }
    void add (bool value) noexcept { add (static_cast<std::uint64_t> (value ? 1 : 0)); }

    /** A value counted in whole steps of `step`. */
    void add (float value, float step) noexcept
    {
        if (!std::isfinite (value))
        {
            add (kNotFinite);
            return;
        }
        add (static_cast<std::uint64_t> (static_cast<std::int64_t> (std::lround (value / step))));
    }

    /** A value to the last bit: for what shows as text, which may change with any change of it. */
    void addExactly (float value) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        add (static_cast<std::uint64_t> (bits));
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    static constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    static constexpr std::uint64_t kNotFinite = 0x7ff8dead7ff8deadull;
    std::uint64_t hash = 0xcbf29ce484222325ull;
};
} // namespace kelto::ui
