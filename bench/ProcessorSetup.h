#pragma once

// Setting up whole processors for the benchmarks.
#include "plugin/KeltoProcessor.h"

#include <cmath>

namespace zarvo::bench
{
inline void setParameter (kelto::KeltoProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Eight bells spread over the spectrum (60 Hz to 12 kHz, shifted by detune), alternately boosting
    and cutting, as in the engine benchmark. */
inline void addEightBells (kelto::KeltoProcessor& processor, double detune = 1.0)
{
    for (int band = 0; band < 8; ++band)
    {
        const auto prefix = "b" + juce::String (band) + "_";
        setParameter (processor, prefix + "used", 1.0f);
        setParameter (processor, prefix + "type", 0.0f);
        setParameter (processor, prefix + "freq", static_cast<float> (60.0 * std::pow (200.0, band / 7.0) * detune));
        setParameter (processor, prefix + "gain", band % 2 == 0 ? 4.0f : -3.0f);
        setParameter (processor, prefix + "q", 1.2f);
    }
}

/** Uniform noise of ±0.25 on every channel. */
inline juce::AudioBuffer<float> noise (int channels, int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    return buffer;
}
} // namespace zarvo::bench
