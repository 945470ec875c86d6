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
} // namespace kelto::dsp
