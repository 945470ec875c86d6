/*
 * Feeds each track's audio through its processor in blocks and gathers output, latency, peaks and
 * counts in the HostTrack. Rendering prepares the processors, fixes each track's latency, runs the
 * block loop while messages are still handled, then detaches and measures. At each position the
 * tracks run in the order given, so an earlier track has finished a block before a later one
 * starts it. The layout has to be set before rendering, since the buffers are sized from the bus
 * channels.
 */
#include "HostSimulator.h"

#include "Interruption.h"
#include "MessageLoop.h"
#include "ProgressBar.h"
#include "TransportPlayHead.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace zarvo::cli
{
namespace
{
juce::AudioChannelSet channelSet (int channels)
{
    return channels == 0 ? juce::AudioChannelSet::disabled()
                         : channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

/** Counts the processor's latency notifications, as a host's listener would receive them. */
class LatencyListener : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            count.fetch_add (1);
    }

    std::atomic<int> count { 0 };
};

/** One track's host side while it renders: its buffer and where its output goes. */
struct TrackRun
{
    HostTrack* track;
    juce::AudioBuffer<float> block;
    int skip = 0;
    LatencyListener listener;
};

bool hasNonFinite (const juce::AudioBuffer<float>& block, int n)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite (block.getSample (c, i)))
                return true;
    return false;
}

bool isSilent (const juce::AudioBuffer<float>& block, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        if (block.getMagnitude (c, 0, n) != 0.0f)
            return false;
    return true;
}

// The plug-in turns a block that NaN or infinity reached into silence.
void processOne (TrackRun& run, int position, int n)
{
    auto& track = *run.track;
    const int mainChannels = track.input->getNumChannels();
    const int length = track.input->getNumSamples();

    // The last block may be shorter; the buffer takes that length without giving up its memory.
    // Clearing supplies the silence after the input or sidechain has ended.
    run.block.setSize (run.block.getNumChannels(), n, false, false, true);
    run.block.clear();
    if (position < length)
    {
        const int available = juce::jmin (n, length - position);
        for (int c = 0; c < mainChannels; ++c)
            run.block.copyFrom (c, 0, *track.input, c, position, available);

        // Sidechain channels follow the main ones: a stereo track with a mono sidechain uses
        // channels 0, 1 and 2. A sidechain longer than the input is cut at the input's end.
        if (track.sidechain != nullptr)
            for (int c = 0; c < track.sidechain->getNumChannels(); ++c)
                if (position < track.sidechain->getNumSamples())
                    run.block.copyFrom (mainChannels + c, 0, *track.sidechain, c, position,
                                        juce::jmin (available, track.sidechain->getNumSamples() - position));
    }

    // Tested before processing, because processBlock overwrites the input in place. All channels
    // are scanned, so a NaN in the sidechain counts as well.
    const bool poisoned = hasNonFinite (run.block, n);
    juce::MidiBuffer midi;
    {
        const juce::ScopedLock lock (track.processor->getCallbackLock());
        track.processor->processBlock (run.block, midi);
    }
    if (poisoned && isSilent (run.block, mainChannels, n))
        track.silencedBlocks.push_back (position);

    // Output sample i stands for input sample i − skip.
    const int from = juce::jmax (position, run.skip);
    // With skip 100, 1000 input samples and blocks of 512, the first block fills output 0 to 411
    // from its sample 100 on, the second fills 412 to 923, and a last block of 76 fills 924 to
    // 999. A block wholly inside the skip gives from >= to and copies nothing.
    const int to = juce::jmin (position + n, run.skip + length);
    for (int c = 0; c < mainChannels && from < to; ++c)
        track.output.copyFrom (c, from - run.skip, run.block, c, from - position, to - from);
}
} // namespace

bool HostSimulator::setLayout (kelto::KeltoProcessor& processor, int mainChannels, int sidechainChannels)
{
    if (mainChannels < 1 || mainChannels > 2 || sidechainChannels < 0 || sidechainChannels > 2)
        return false;

    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = channelSet (mainChannels);
    layout.getChannelSet (false, 0) = channelSet (mainChannels);
    if (layout.inputBuses.size() > 1)
        layout.getChannelSet (true, 1) = channelSet (sidechainChannels);
    else if (sidechainChannels > 0)
        return false;
    return processor.setBusesLayout (layout);
}

int HostSimulator::render (std::vector<HostTrack>& tracks, double sampleRate, const RenderOptions& options)
{
    TransportPlayHead playHead (sampleRate);
    // Held by pointer, since each processor keeps the address of its run's listener and a growing
    // vector would move the runs.
    std::vector<std::unique_ptr<TrackRun>> runs;
    int length = 0;

    for (auto& track : tracks)
    {
        auto run = std::make_unique<TrackRun>();
        run->track = &track;
        track.processor->addListener (&run->listener);
        track.processor->setPlayHead (&playHead);
        track.processor->setNonRealtime (!options.realtime);
        track.processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
        track.processor->prepareToPlay (sampleRate, options.blockSize);
        length = juce::jmax (length, track.input->getNumSamples());
        runs.push_back (std::move (run));
    }

    // A host runs its message thread before playback starts: instances meet on the link, resolve
    // their Make Room sources and settle their latencies before the first block.
    if (tracks.size() > 1)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

    // Each track needs its input length plus its skip: 1000 samples with a latency of 100 take
    // 1100. The longest need sets the total, and shorter tracks go on receiving silence.
    int total = length;
    for (auto& run : runs)
    {
        auto& track = *run->track;
        track.latency = track.processor->getLatencySamples();
        run->skip = options.trimLatency ? track.latency : 0;
        total = juce::jmax (total, track.input->getNumSamples() + run->skip); // tails flushed with silence
        // processBlock works in place, so the buffer must hold the wider of the input and output
        // sides.
        run->block.setSize (juce::jmax (track.processor->getTotalNumInputChannels(),
                                        track.processor->getTotalNumOutputChannels()),
                            options.blockSize);
        track.output.setSize (track.input->getNumChannels(), track.input->getNumSamples());
        track.output.clear();
        // Notifications from preparation are dropped, so the count covers changes after the
        // latency was read.
        run->listener.count.store (0);
    }

    int blocks = 0;
    runBesideMessageLoop ([&]
                          {
                              ProgressBar progress (options.progressLabel);
                              const auto start = std::chrono::steady_clock::now();
                              for (int position = 0; position < total; position += options.blockSize)
                              {
                                  // An interruption takes effect between blocks; the rest of the
                                  // output keeps the zeros set above.
                                  if (Interruption::requested())
                                      break;
                                  const int n = juce::jmin (options.blockSize, total - position);
                                  playHead.setPosition (position);
                                  for (auto& run : runs)
                                      processOne (*run, position, n);
                                  ++blocks;

                                  progress.update (static_cast<double> (position + n) / total);
                                  // The deadline is counted from the start, not from the previous
                                  // block, so small delays do not add up. At 48000 Hz, sample
                                  // 48000 is due after one second.
                                  if (options.realtime)
                                      std::this_thread::sleep_until (start + std::chrono::duration<double> ((position + n) / sampleRate));
                              }
                          });

    for (auto& run : runs)
    {
        auto& track = *run->track;
        track.processor->releaseResources();
        // The play head and the listeners live only as long as this call, so the processors must
        // let go of both before it returns.
        track.processor->setPlayHead (nullptr);
        track.processor->removeListener (&run->listener);
        track.latencyNotifications = run->listener.count.load();
        for (int c = 0; c < track.input->getNumChannels(); ++c)
        {
            for (int i = 0; i < track.input->getNumSamples(); ++i)
            {
                const float sample = std::abs (track.input->getSample (c, i));
                // Infinite and NaN samples are counted apart, so that they cannot spoil the peak.
                if (std::isfinite (sample))
                    track.inputPeak = juce::jmax (track.inputPeak, sample);
                else
                    ++track.nonFiniteInputSamples;
            }
            track.outputPeak = juce::jmax (track.outputPeak, track.output.getMagnitude (c, 0, track.output.getNumSamples()));
        }
    }
    return blocks;
}
} // namespace zarvo::cli
