#pragma once

#include "ParameterLayout.h"
#include "dsp/EqEngine.h"

#include <atomic>
#include <cmath>

namespace kelto
{
/** The raw values the audio thread reads, resolved once at construction so that no block ever
    looks a parameter up by ID. Every read is a relaxed atomic load; a value that is not a finite
    number (a host may send anything) reads as the parameter's default. */
class ParameterPointers
{
public:
    explicit ParameterPointers (juce::AudioProcessorValueTreeState& state);

    float band (int band, BandParameter parameter) const noexcept
    {
        return finiteOr (bands[band][parameter]->load (std::memory_order_relaxed),
                         bandParameterSpecs()[static_cast<size_t> (parameter)].defaultValue);
    }

    float global (GlobalParameter parameter) const noexcept
    {
        return finiteOr (globals[parameter]->load (std::memory_order_relaxed),
                         globalParameterSpecs()[static_cast<size_t> (parameter)].defaultValue);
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
    static float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

    // Only the parameters that reach the audio path; the analyser and display ones are read elsewhere.
    static constexpr int kNumAudioGlobals = mrHi + 1;

    std::atomic<float>* bands[kNumBands][kParametersPerBand] {};
    std::atomic<float>* globals[kNumAudioGlobals] {};
};
} // namespace kelto
