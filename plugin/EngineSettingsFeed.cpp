#include "EngineSettingsFeed.h"

namespace kelto
{
EngineSettingsFeed::EngineSettingsFeed (juce::AudioProcessorValueTreeState& state, const ParameterPointers& p)
    : counters (state), pointers (p)
{
}

void EngineSettingsFeed::push (dsp::EqEngine& engine, const std::array<std::atomic<std::uint8_t>, kNumBands>& soloFlags,
                               bool sourceLinked, int extraDelay) noexcept
{
    pushBands (engine, soloFlags);

    // Counted before reading: a change that lands in between is read now or at the next block.
    const auto count = counters.count (ParameterChangeCounters::kGlobalGroup);
    if (stale || count != globalCount || sourceLinked != sourceLinkedPushed || extraDelay != extraDelayPushed)
    {
        globalCount = count;
        sourceLinkedPushed = sourceLinked;
        extraDelayPushed = extraDelay;
        engine.setGlobal (pointers.readGlobal());
        engine.setMakeRoom (pointers.readMakeRoom (sourceLinked, extraDelay));
    }
    stale = false;
}

void EngineSettingsFeed::pushBands (dsp::EqEngine& engine,
                                    const std::array<std::atomic<std::uint8_t>, kNumBands>& soloFlags) noexcept
{
    for (int band = 0; band < kNumBands; ++band)
    {
        const auto index = static_cast<size_t> (band);
        const auto count = counters.count (band);
        const auto solo = soloFlags[index].load (std::memory_order_relaxed);
        if (!stale && count == bandCounts[index] && solo == soloPushed[index])
            continue;

        bandCounts[index] = count;
        soloPushed[index] = solo;
        engine.setBand (band, pointers.readBand (band, solo != 0));
    }
}
} // namespace kelto
