/*
 * Compares change counters with the values kept from the last push and passes on to the engine
 * only what moved. Bands are guarded twice, by one total and then by a counter each, so a block
 * without changes costs a single comparison for all of them. The stale flag overrides these
 * checks.
 */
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

    const auto count = counters.count (ParameterChangeCounters::kGlobalGroup);
    if (stale || count != globalCount || sourceLinked != sourceLinkedPushed || extraDelay != extraDelayPushed)
    {
        globalCount = count;
        sourceLinkedPushed = sourceLinked;
        extraDelayPushed = extraDelay;
        engine.setGlobal (pointers.readGlobal());
        engine.setMakeRoom (pointers.readMakeRoom (sourceLinked, extraDelay));
    }
    // Cleared only here, because pushBands and the global check above both have to see it.
    stale = false;
}

void EngineSettingsFeed::pushBands (dsp::EqEngine& engine,
                                    const std::array<std::atomic<std::uint8_t>, kNumBands>& soloFlags) noexcept
{
    // Counted before reading: a change that lands in between is read now or at the next block.
    const auto total = counters.bandTotal();
    if (!stale && total == bandTotal)
        return;
    bandTotal = total;

    for (int band = 0; band < kNumBands; ++band)
    {
        const auto index = static_cast<size_t> (band);
        const auto count = counters.count (band);
        if (!stale && count == bandCounts[index])
            continue;

        // The count is kept from before the read; taking it afterwards could mark a change as seen
        // whose value was never read.
        bandCounts[index] = count;
        engine.setBand (band, pointers.readBand (band, soloFlags[index].load (std::memory_order_relaxed) != 0));
    }
}
} // namespace kelto
