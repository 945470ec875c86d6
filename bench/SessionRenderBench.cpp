// A 32-track session rendered offline, as `zarvo-eq session` and a DAW's export do it: one instance per
// track on a session region of its own, 8 static bells on every track, tracks 16..31 each making room
// for one of tracks 0..15 (which render first), 512-sample blocks on a render thread while the message
// thread runs beside it. Reported as CPU seconds of the whole process (every thread, the message
// thread's housekeeping included) per second of audio, next to copying the same blocks.
#include "BenchSupport.h"
#include "ProcessorSetup.h"
#include "link/LinkBus.h"
#include "plugin/KeltoProcessor.h"
#include "platform/SharedMemory.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kTracks = 32;
constexpr int kSeconds = 5;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + 1.0e-6 * static_cast<double> (t.tv_usec); };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position.load());
        return info;
    }

    std::atomic<std::int64_t> position { 0 };
};

/** Runs work on a render thread while this (the message) thread dispatches messages. */
void renderBesideMessageLoop (const std::function<void()>& work)
{
    std::atomic<bool> finished { false };
    std::thread render ([&] {
        work();
        finished.store (true);
    });
    while (!finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    render.join();
}

/** Every track's input: a few seconds of its own noise. */
std::vector<juce::AudioBuffer<float>> trackInputs (int numSamples)
{
    std::vector<juce::AudioBuffer<float>> inputs;
    for (int track = 0; track < kTracks; ++track)
    {
        inputs.push_back (zarvo::bench::noise (2, numSamples, 100 + track));
    }
    return inputs;
}

void sessionRender (benchmark::State& state)
{
    const bool copyOnly = state.range (0) == 0;
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string regionName = "/zarvo-bench-render-" + std::to_string (::getpid());
    auto bus = kelto::link::LinkBus::shared (regionName);
    const int length = kSeconds * static_cast<int> (kRate);
    const auto inputs = trackInputs (length);

    Transport transport;
    std::vector<std::unique_ptr<kelto::KeltoProcessor>> processors;
    for (int track = 0; track < kTracks && !copyOnly; ++track)
    {
        auto processor = std::make_unique<kelto::KeltoProcessor> (bus);
        processor->setTrackName ("Track " + juce::String (track));
        zarvo::bench::addEightBells (*processor, 1.0 + 0.01 * track);
        if (track >= kTracks / 2)
        {
            zarvo::bench::setParameter (*processor, "mr_on", 1.0f);
            processor->setMakeRoomSource ("Track " + juce::String (track - kTracks / 2));
        }
        processor->setPlayHead (&transport);
        processor->setNonRealtime (true);
        processor->setRateAndBufferSizeDetails (kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
        processors.push_back (std::move (processor));
    }
    // As a host does before playback: instances meet and resolve their Make Room sources.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

    std::vector<juce::AudioBuffer<float>> blocks (kTracks, juce::AudioBuffer<float> (2, kBlock));
    juce::MidiBuffer midi;
    double cpuSeconds = 0.0;
    double audioSeconds = 0.0;
    for (auto _ : state)
    {
        const double cpuBefore = processCpuSeconds();
        renderBesideMessageLoop ([&] {
            const zarvo::bench::FlushDenormals flushing;
            for (int position = 0; position + kBlock <= length; position += kBlock)
            {
                transport.position.store (position);
                for (int track = 0; track < kTracks; ++track)
                {
                    auto& block = blocks[static_cast<size_t> (track)];
                    for (int c = 0; c < 2; ++c)
                        block.copyFrom (c, 0, inputs[static_cast<size_t> (track)], c, position, kBlock);
                    if (!copyOnly)
                        processors[static_cast<size_t> (track)]->processBlock (block, midi);
                    benchmark::DoNotOptimize (block.getReadPointer (0));
                }
            }
        });
        cpuSeconds += processCpuSeconds() - cpuBefore;
        audioSeconds += kSeconds;
    }

    for (auto& processor : processors)
        if (processor->getSourceSlot() < 0 && processor->getMakeRoomSource().isNotEmpty())
            state.SkipWithError ("a follower did not find its source");

    state.counters["cpu_seconds_per_audio_second"] = cpuSeconds / audioSeconds;
    processors.clear();
    bus.reset();
    kelto::platform::SharedMemory::remove (regionName);
}
} // namespace

BENCHMARK (sessionRender)
    ->Name ("session/render_32_tracks")
    ->ArgName ("processors")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();
