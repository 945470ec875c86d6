#pragma once

#include <cstdint>

namespace kelto::dsp
{
/** Which part of the signal a band acts on; stored as one byte in BandSettings::channel. */
enum class ChannelMode : std::uint8_t
{
    stereo = 0,
    left,
    right,
    mid,
    side
};

/** A placement as stored in a band's settings; anything out of range is stereo. */
inline ChannelMode channelModeOf (std::uint8_t stored) noexcept
{
    return stored <= static_cast<std::uint8_t> (ChannelMode::side) ? static_cast<ChannelMode> (stored)
                                                                   : ChannelMode::stereo;
}
} // namespace kelto::dsp
