#pragma once

#include "ParameterChangeCounters.h"
#include "ParameterPointers.h"
#include "dsp/EqEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kelto
{
/** Hands the parameters to the engine before every block. A band, or the global settings, is read
    again only when its change counter moved since the last push (for Make Room also when what the
    processor adds to it changed); everything else the engine already has. Audio thread, except
    construction and noteSoloChange. */
class EngineSettingsFeed
{
public:
    EngineSettingsFeed (juce::AudioProcessorValueTreeState& state, const ParameterPointers& pointers);

    /** The next push reads everything. */
    void invalidate() noexcept { stale = true; }

    /** A band's solo flag changed (any thread): the next push reads the band again. */
    void noteSoloChange (int band) noexcept { counters.bump (band); }

    void push (dsp::EqEngine& engine, const std::array<std::atomic<std::uint8_t>, kNumBands>& soloFlags,
               bool sourceLinked, int extraDelay) noexcept;

private:
    void pushBands (dsp::EqEngine& engine, const std::array<std::atomic<std::uint8_t>, kNumBands>& soloFlags) noexcept;

    ParameterChangeCounters counters;
    const ParameterPointers& pointers;

    std::array<std::uint32_t, kNumBands> bandCounts {};
    std::uint32_t bandTotal = 0;
    std::uint32_t globalCount = 0;
    bool sourceLinkedPushed = false;
    int extraDelayPushed = 0;
    bool stale = true;
};
} // namespace kelto
