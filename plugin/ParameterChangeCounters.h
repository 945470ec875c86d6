#pragma once

#include "ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kelto
{
/** A counter per band and one for the global parameters the audio path uses, bumped by the
    parameter tree's listeners whenever one of the group's parameters changes (on whatever thread
    changes it). The audio thread compares one integer per group instead of reading every raw value
    of every block. A counter is bumped after the raw value is stored, so a reader that sees the new
    count also sees the new value. */
class ParameterChangeCounters
{
public:
    static constexpr int kGlobalGroup = kNumBands;

    explicit ParameterChangeCounters (juce::AudioProcessorValueTreeState& state);
    ~ParameterChangeCounters();

    ParameterChangeCounters (const ParameterChangeCounters&) = delete;
    ParameterChangeCounters& operator= (const ParameterChangeCounters&) = delete;

    /** Changes so far to a band's parameters (group 0..23) or to the global ones (kGlobalGroup). */
    std::uint32_t count (int group) const noexcept
    {
        return groups[static_cast<size_t> (group)].counter.load (std::memory_order_acquire);
    }

    /** Changes so far to any band; moves after the band's own counter. */
    std::uint32_t bandTotal() const noexcept { return anyBand.load (std::memory_order_acquire); }

    /** Counts a change that is not a parameter's, such as a band's solo flag. */
    void bump (int group) noexcept { groups[static_cast<size_t> (group)].bump(); }

private:
    struct Group final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { bump(); }

        void bump() noexcept
        {
            counter.fetch_add (1, std::memory_order_release);
            if (total != nullptr)
                total->fetch_add (1, std::memory_order_release);
        }

        std::atomic<std::uint32_t> counter { 0 };
        std::atomic<std::uint32_t>* total = nullptr;
    };

    void listen (const juce::String& id, Group& group);

    juce::AudioProcessorValueTreeState& state;
    std::atomic<std::uint32_t> anyBand { 0 };
    std::array<Group, kNumBands + 1> groups;
    juce::Array<std::pair<juce::String, Group*>> registered;
};
} // namespace kelto
