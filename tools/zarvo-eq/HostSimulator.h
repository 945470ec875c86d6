#pragma once

#include "plugin/KeltoProcessor.h"

#include <atomic>

namespace zarvo::cli
{
struct RenderOptions
{
    int blockSize = 512;
    bool realtime = false;     // pace blocks at real time and leave the host's offline flag off
    bool trimLatency = true;   // remove the reported latency so the output lines up with the input
    const char* progressLabel = "rendering";
};

struct RenderResult
{
    juce::AudioBuffer<float> output;
    int blocks = 0;
    int latency = 0;              // reported after prepare, in samples
    int latencyNotifications = 0; // how often the processor told the host its latency changed
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
};

/** Drives one processor as a DAW does: bus layout, prepare at the file's rate, consecutive blocks
    with the transport playing from sample 0, and the message thread running beside the audio
    thread. Call render on the message thread. */
class HostSimulator : private juce::AudioProcessorListener
{
public:
    explicit HostSimulator (kelto::KeltoProcessor& processor);
    ~HostSimulator() override;

    /** Sets a mono or stereo main bus; false when the processor refuses the layout. */
    bool setMainChannels (int numChannels);

    RenderResult render (const juce::AudioBuffer<float>& input, double sampleRate, const RenderOptions& options);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    void renderBlocks (const juce::AudioBuffer<float>& input, double sampleRate, const RenderOptions& options,
                       RenderResult& result);

    kelto::KeltoProcessor& processor;
    std::atomic<int> latencyNotifications { 0 };
};
} // namespace zarvo::cli
