#pragma once

#include "ParameterLayout.h"
#include "dsp/EqEngine.h"

#include <atomic>

namespace kelto
{
/** The raw values the audio thread reads, resolved once at construction so that no block ever
    looks a parameter up by ID. Every read is a relaxed atomic load. */
class ParameterPointers
{
public:
    explicit ParameterPointers (juce::AudioProcessorValueTreeState& state);

    float band (int band, BandParameter parameter) const noexcept
    {
        return bands[band][parameter]->load (std::memory_order_relaxed);
    }

    float global (GlobalParameter parameter) const noexcept
    {
        return globals[parameter]->load (std::memory_order_relaxed);
    }

    bool isOn (GlobalParameter parameter) const noexcept { return global (parameter) > 0.5f; }

    /** The band's record; solo comes from the processor, not from a parameter. */
    dsp::BandSettings readBand (int band, bool solo) const noexcept;

    dsp::GlobalSettings readGlobal() const noexcept;

    /** The Make Room settings; extraDelay and the link-source flag come from the processor. */
    dsp::MakeRoomSettings readMakeRoom (bool useLinkSource, int extraDelay) const noexcept;

    /** The oversampling index in force: "oversample" rounded and clamped to 0..2. */
    int oversamplingIndex() const noexcept;

private:
    // Only the parameters that reach the audio path; the analyser and display ones are read elsewhere.
    static constexpr int kNumAudioGlobals = mrHi + 1;

    std::atomic<float>* bands[kNumBands][kParametersPerBand] {};
    std::atomic<float>* globals[kNumAudioGlobals] {};
};
} // namespace kelto
