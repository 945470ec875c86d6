// The whole processor at 48 kHz, stereo: ns and instructions per sample frame next to a plain copy of
// the same block (the baseline every figure is read against):
// - no bands, 512-sample blocks, with and without oversampling;
// - 8 static bells in 1024- and 64-sample blocks with the session link off, on with no editor open
//   anywhere, and on with an editor open;
// - the distribution of thread CPU time per 64-sample block with the link on, an editor open and Make
//   Room following a sidechain: median, 99th percentile and the largest block, leaving out blocks
//   during which the thread was switched out.
#include "BenchSupport.h"
#include "ProcessorSetup.h"
#include "link/LinkBus.h"
#include "plugin/KeltoProcessor.h"
#include "platform/SharedMemory.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace
{
using zarvo::bench::FlushDenormals;
using zarvo::bench::timedFramesOf;
using zarvo::bench::addEightBells;
using zarvo::bench::noise;
using zarvo::bench::setParameter;

constexpr double kRate = 48000.0;
constexpr int kLongBlock = 512;

void reportPerFrame (benchmark::State& state, int blockSize, const std::string& caseName)
{
    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<std::int64_t> (frames));
    // kInvert of a rate gives seconds per frame; the console shows it with an "n" for nanoseconds.
    state.counters["time_per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    double& timed = timedFramesOf (caseName);
    timed += frames;
    state.counters["cg_frames"] = timed;
}

void copyBlock (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    auto source = noise (2, blockSize, 1);
    juce::AudioBuffer<float> destination (2, blockSize);
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            destination.copyFrom (c, 0, source, c, 0, blockSize);
        benchmark::DoNotOptimize (destination.getReadPointer (0));
    }
    CALLGRIND_TOGGLE_COLLECT;
    reportPerFrame (state, blockSize, "copy/" + std::to_string (blockSize));
}

void runHousekeeping (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

void processBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kelto::KeltoProcessor processor;
    setParameter (processor, "oversample", static_cast<float> (state.range (0)));
    processor.setRateAndBufferSizeDetails (kRate, kLongBlock);
    processor.prepareToPlay (kRate, kLongBlock);

    auto block = noise (processor.getTotalNumInputChannels(), kLongBlock, 1);
    const auto input = block;
    juce::MidiBuffer midi;
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    CALLGRIND_TOGGLE_COLLECT;
    reportPerFrame (state, kLongBlock, "no_bands/" + std::to_string (state.range (0)));
}

//==============================================================================
enum LinkCase
{
    linkOff,
    linkOnNoEditor,
    linkOnEditorOpen
};

/** A private session region for one benchmark case, removed again afterwards. */
class PrivateSession
{
public:
    PrivateSession() : name ("/zarvo-bench-session-" + std::to_string (::getpid())), bus (kelto::link::LinkBus::shared (name)) {}
    ~PrivateSession()
    {
        bus.reset();
        kelto::platform::SharedMemory::remove (name);
    }

    std::string name;
    std::shared_ptr<kelto::link::LinkBus> bus;
};

/** A processor on the private session, or with the link switched off as KELTO_LINK=0 does it. */
std::unique_ptr<kelto::KeltoProcessor> makeProcessor (LinkCase link, PrivateSession& session)
{
    if (link != linkOff)
        return std::make_unique<kelto::KeltoProcessor> (session.bus);

    const auto* before = std::getenv ("KELTO_LINK");
    const std::string saved = before != nullptr ? before : "";
    ::setenv ("KELTO_LINK", "0", 1);
    auto processor = std::make_unique<kelto::KeltoProcessor>();
    if (before != nullptr)
        ::setenv ("KELTO_LINK", saved.c_str(), 1);
    else
        ::unsetenv ("KELTO_LINK");
    return processor;
}

/** A second of input played in consecutive blocks, so that the spectra see a changing signal. */
class BlockFeed
{
public:
    BlockFeed (int channels, int blockSize) : signal (noise (channels, 48000, 2)), block (channels, blockSize) {}

    juce::AudioBuffer<float>& next()
    {
        const int n = block.getNumSamples();
        if (position + n > signal.getNumSamples())
            position = 0;
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, 0, signal, c, position, n);
        position += n;
        return block;
    }

private:
    juce::AudioBuffer<float> signal, block;
    int position = 0;
};

void eightBells (benchmark::State& state)
{
    const FlushDenormals flushing;
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = static_cast<int> (state.range (0));
    const auto link = static_cast<LinkCase> (state.range (1));

    PrivateSession session;
    auto processor = makeProcessor (link, session);
    addEightBells (*processor);
    processor->setEditorOpen (link == linkOnEditorOpen);
    processor->setRateAndBufferSizeDetails (kRate, blockSize);
    processor->prepareToPlay (kRate, blockSize);
    runHousekeeping (60); // the timer publishes the editor flag and works out whether anyone looks

    BlockFeed feed (processor->getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i * blockSize < 48000; ++i) // past the glides and the spectra's start-up wait
        processor->processBlock (feed.next(), midi);

    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state)
    {
        auto& block = feed.next();
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    CALLGRIND_TOGGLE_COLLECT;
    reportPerFrame (state, blockSize, "bells/" + std::to_string (blockSize) + "/" + std::to_string (link));
}

//==============================================================================
std::int64_t threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
}

long contextSwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

double percentile (std::vector<double> values, double fraction)
{
    const auto index = static_cast<size_t> (fraction * static_cast<double> (values.size() - 1));
    std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (index), values.end());
    return values[index];
}

void blockTimes (benchmark::State& state)
{
    constexpr int kBlock = 64;
    const FlushDenormals flushing;
    juce::ScopedJuceInitialiser_GUI juce;
    PrivateSession session;
    auto processor = makeProcessor (linkOnEditorOpen, session);

    auto layout = processor->getBusesLayout();
    layout.getChannelSet (true, 1) = juce::AudioChannelSet::stereo();
    if (!processor->setBusesLayout (layout))
        state.SkipWithError ("no sidechain bus");

    addEightBells (*processor);
    setParameter (*processor, "mr_on", 1.0f);
    processor->setEditorOpen (true);
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    runHousekeeping (60);

    BlockFeed feed (processor->getTotalNumInputChannels(), kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i * kBlock < 48000; ++i)
        processor->processBlock (feed.next(), midi);

    std::vector<double> micros;
    int switchedOut = 0;
    for (auto _ : state)
    {
        micros.clear();
        switchedOut = 0;
        for (int i = 0; i * kBlock < 10 * 48000; ++i)
        {
            auto& block = feed.next();
            const long switchesBefore = contextSwitches();
            const auto start = threadCpuNanoseconds();
            processor->processBlock (block, midi);
            const auto elapsed = threadCpuNanoseconds() - start;
            if (contextSwitches() != switchesBefore)
                ++switchedOut;
            else
                micros.push_back (static_cast<double> (elapsed) * 1.0e-3);
        }
    }

    const double median = percentile (micros, 0.5);
    const double largest = *std::max_element (micros.begin(), micros.end());
    state.counters["median_us"] = median;
    state.counters["p99_us"] = percentile (micros, 0.99);
    state.counters["max_us"] = largest;
    state.counters["max_over_median"] = largest / median;
    state.counters["switched_out_blocks"] = switchedOut;
}
} // namespace

BENCHMARK (copyBlock)->Name ("baseline/copy_block")->ArgName ("block")->Arg (512)->Arg (1024)->Arg (64);
BENCHMARK (processBlock)->Name ("processor/no_bands")->ArgName ("oversampling")->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (eightBells)
    ->Name ("processor/8_bells")
    ->ArgNames ({ "block", "link" })
    ->ArgsProduct ({ { 1024, 64 }, { linkOff, linkOnNoEditor, linkOnEditorOpen } });
BENCHMARK (blockTimes)
    ->Name ("processor/block_times_64_make_room_editor")
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
