#pragma once

#include "plugin/KeltoProcessor.h"

#include <atomic>
#include <vector>

namespace zarvo::cli
{
struct RenderOptions
{
    int blockSize = 512;
    bool realtime = false;     // pace blocks at real time and leave the host's offline flag off
    bool trimLatency = true;   // remove the reported latency so the output lines up with the input
    const char* progressLabel = "rendering";
};

/** One track of a render: a processor, its input and optional sidechain, and what came out. */
struct HostTrack
{
    kelto::KeltoProcessor* processor = nullptr;
    const juce::AudioBuffer<float>* input = nullptr;
    const juce::AudioBuffer<float>* sidechain = nullptr;

    juce::AudioBuffer<float> output;
    int latency = 0;              // reported when the render started, in samples
    int latencyNotifications = 0; // how often the processor told the host its latency changed
    float inputPeak = 0.0f;  // of the finite input samples
    float outputPeak = 0.0f;
    int nonFiniteInputSamples = 0;
    std::vector<int> silencedBlocks; // host positions of the blocks that NaN or infinity silenced
};

/** Drives processors as a DAW does: bus layouts, prepare at the file's rate, consecutive blocks
    with the transport playing from sample 0, every track processed in turn with the same host
    position, and the message thread running beside the audio thread. Call render on the message
    thread. */
class HostSimulator
{
public:
    /** Sets mono or stereo main buses and a sidechain of 0, 1 or 2 channels; false when the
        processor refuses the layout. */
    static bool setLayout (kelto::KeltoProcessor& processor, int mainChannels, int sidechainChannels);

    /** Renders the tracks in the given order (a Make Room source before the tracks that follow
        it); each track's output is its input's length, compensated for its latency when trimming.
        Stops early when the command is interrupted. Returns the number of blocks. */
    static int render (std::vector<HostTrack>& tracks, double sampleRate, const RenderOptions& options);
};
} // namespace zarvo::cli
