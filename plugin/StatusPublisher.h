#pragma once

#include "ParameterLayout.h"
#include "dsp/EqEngine.h"
#include "link/LinkMember.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kelto
{
class MakeRoomSource;

/** The link's per-block status of this instance: the block count every block, and the display
    values editors read (dynamic gains, solo, the Make Room cut, meters, rates, latency, the source's
    alignment) every block while some editor of the session is open, else every 4096 samples.
    Audio thread. */
class StatusPublisher
{
public:
    using SoloFlags = std::array<std::atomic<std::uint8_t>, kNumBands>;

    /** What the status reports besides the engine's display values. */
    struct Facts
    {
        double hostSampleRate = 48000.0;
        int oversamplingIndex = 0;
        int reportedLatency = 0;
    };

    /** At prepare: the next block publishes a full status. */
    void reset() noexcept { quietCountdown = 0; }

    void publish (link::LinkMember& member, bool looked, int numSamples, const dsp::EqEngine& engine,
                  const SoloFlags& soloFlags, const MakeRoomSource& source, const Facts& facts) noexcept;

private:
    link::StatusBlock status {};
    int quietCountdown = 0;
};
} // namespace kelto
