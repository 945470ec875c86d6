#pragma once

namespace kelto::ui
{
/** What a band's shape (its "type" choice, 0..7) puts on the panel: which rings mean something,
    and whether the band may turn dynamic. */
struct BandShape
{
    static bool hasGain (int type) noexcept
    {
        return type == 0 || type == 1 || type == 2 || type == 7; // Bell, the shelves and Tilt
    }

    /** The cuts trade their gain for a slope. */
    static bool isCut (int type) noexcept { return type == 3 || type == 4; }
};
} // namespace kelto::ui
