#include "HostSimulator.h"

#include "MessageLoop.h"
#include "ProgressBar.h"
#include "TransportPlayHead.h"

#include <chrono>
#include <thread>

namespace zarvo::cli
{
HostSimulator::HostSimulator (kelto::KeltoProcessor& p) : processor (p) { processor.addListener (this); }

HostSimulator::~HostSimulator() { processor.removeListener (this); }

void HostSimulator::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        latencyNotifications.fetch_add (1);
}

bool HostSimulator::setMainChannels (int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = set;
    layout.getChannelSet (false, 0) = set;
    return numChannels >= 1 && numChannels <= 2 && processor.setBusesLayout (layout);
}

RenderResult HostSimulator::render (const juce::AudioBuffer<float>& input, double sampleRate,
                                    const RenderOptions& options)
{
    RenderResult result;
    TransportPlayHead playHead (sampleRate);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (!options.realtime);
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);
    result.latency = processor.getLatencySamples();
    latencyNotifications.store (0);

    runBesideMessageLoop ([&] { renderBlocks (input, sampleRate, options, result); });

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    result.latencyNotifications = latencyNotifications.load();
    return result;
}

void HostSimulator::renderBlocks (const juce::AudioBuffer<float>& input, double sampleRate,
                                  const RenderOptions& options, RenderResult& result)
{
    auto* playHead = dynamic_cast<TransportPlayHead*> (processor.getPlayHead());
    const int numChannels = input.getNumChannels();
    const int length = input.getNumSamples();
    const int skip = options.trimLatency ? result.latency : 0;
    const int total = length + skip; // the trimmed tail is flushed with silence
    const int bufferChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    juce::AudioBuffer<float> block (bufferChannels, options.blockSize);
    juce::MidiBuffer midi;
    result.output.setSize (numChannels, length);
    result.output.clear();

    ProgressBar progress (options.progressLabel);
    const auto start = std::chrono::steady_clock::now();

    for (int position = 0; position < total; position += options.blockSize)
    {
        const int n = juce::jmin (options.blockSize, total - position);
        block.setSize (bufferChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < numChannels; ++c)
            if (position < length)
                block.copyFrom (c, 0, input, c, position, juce::jmin (n, length - position));

        if (playHead != nullptr)
            playHead->setPosition (position);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }
        ++result.blocks;

        // Output sample i stands for input sample i − skip.
        const int from = juce::jmax (position, skip);
        const int to = juce::jmin (position + n, skip + length);
        for (int c = 0; c < numChannels && from < to; ++c)
            result.output.copyFrom (c, from - skip, block, c, from - position, to - from);

        progress.update (static_cast<double> (position + n) / total);

        if (options.realtime)
            std::this_thread::sleep_until (start + std::chrono::duration<double> ((position + n) / sampleRate));
    }

    for (int c = 0; c < numChannels; ++c)
    {
        result.inputPeak = juce::jmax (result.inputPeak, input.getMagnitude (c, 0, length));
        result.outputPeak = juce::jmax (result.outputPeak, result.output.getMagnitude (c, 0, length));
    }
}
} // namespace zarvo::cli
