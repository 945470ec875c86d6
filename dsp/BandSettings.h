#pragma once

#include <cstdint>

namespace kelto::dsp
{
/** One band's settings as the engine, the curve display and the remote view consume them.
    Default-constructed, it is an inactive 1 kHz Bell at 0 dB, Q 1, 24 dB/oct, Stereo. */
struct BandSettings
{
    bool active = false;
    std::uint8_t type = 0;      // FilterType 0..7
    double frequency = 1000.0;  // Hz
    double gain = 0.0;          // dB
    double q = 1.0;
    std::int32_t slope = 3;     // slope index 0..7
    std::uint8_t channel = 0;   // ChannelMode 0..4
    bool solo = false;
    bool dynamic = false;
    double dynamicRange = 0.0;  // dB
    bool autoThreshold = true;
    double threshold = -30.0;   // dB
    double attackMs = 10.0;
    double releaseMs = 120.0;
    bool externalSidechain = false;
};

inline bool operator== (const BandSettings& a, const BandSettings& b) noexcept
{
    return a.active == b.active && a.type == b.type && a.frequency == b.frequency && a.gain == b.gain
           && a.q == b.q && a.slope == b.slope && a.channel == b.channel && a.solo == b.solo
           && a.dynamic == b.dynamic && a.dynamicRange == b.dynamicRange
           && a.autoThreshold == b.autoThreshold && a.threshold == b.threshold
           && a.attackMs == b.attackMs && a.releaseMs == b.releaseMs
           && a.externalSidechain == b.externalSidechain;
}

inline bool operator!= (const BandSettings& a, const BandSettings& b) noexcept { return !(a == b); }
} // namespace kelto::dsp
