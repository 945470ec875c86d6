#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace zarvo::cli
{
/** What a host's transport tells the plug-in: playing, at a sample position the render loop sets
    before every block. */
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    explicit TransportPlayHead (double sampleRate) : rate (sampleRate) {}

    void setPosition (std::int64_t samples) noexcept { position.store (samples); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = position.load();
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (static_cast<double> (samples) / rate);
        info.setBpm (120.0);
        return info;
    }

private:
    double rate;
    std::atomic<std::int64_t> position { 0 };
};
} // namespace zarvo::cli
