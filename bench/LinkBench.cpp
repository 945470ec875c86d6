// The session link's share of the audio thread and the cost of its readers, on a private region:
// one 512-sample block of publishing (three streams, capture, block, status) averaged over the
// spectrum hop, the block that computes the three spectra on its own, and the reads an editor or a
// follower makes.
#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "platform/SharedMemory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{
using namespace kelto::link;

constexpr int kBlock = 512;

/** A member and a second one to read from, on a region of their own. */
struct Session
{
    Session() : name ("/zarvo-bench-" + std::to_string (::getpid()))
    {
        bus = LinkBus::open (name);
        own.open (bus);
        other.open (bus);
        own.setSampleRate (48000.0);
        other.publishCapture (nullptr, 8192, 0, kelto::platform::linkClockMicros());
    }
    ~Session()
    {
        own.close();
        other.close();
        bus.reset();
        kelto::platform::SharedMemory::remove (name);
    }

    std::string name;
    std::shared_ptr<LinkBus> bus;
    LinkMember own, other;
    std::vector<float> left = std::vector<float> (kBlock, 0.25f),
                       right = std::vector<float> (kBlock, -0.125f);
};

void publishOneBlock (Session& s, std::int64_t position)
{
    const float* stereo[] = {s.left.data(), s.right.data()};
    s.own.publishStream (LinkMember::kPreStream, stereo, 2, kBlock);
    s.own.markStreamSilent (LinkMember::kSidechainStream);
    s.own.publishStream (LinkMember::kPostStream, stereo, 2, kBlock);
    s.own.publishCapture (s.left.data(), kBlock, position, kelto::platform::linkClockMicros());
    s.own.publishBlock (kBlock);
    s.own.publishStatus (StatusBlock{});
}

void publishBlocks (benchmark::State& state)
{
    Session s;
    std::int64_t position = 0;
    for (auto _ : state)
    {
        publishOneBlock (s, position);
        position += kBlock;
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (publishBlocks);

void spectraBlock (benchmark::State& state)
{
    Session s;
    std::int64_t position = 0;
    for (int i = 0; i < 16; ++i, position += kBlock)
        publishOneBlock (s, position); // past the wait after the rate change

    // Three blocks without the analysis, timed only for the fourth that runs it.
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 3; ++i, position += kBlock)
            publishOneBlock (s, position);
        state.ResumeTiming();
        publishOneBlock (s, position);
        position += kBlock;
    }
}
BENCHMARK (spectraBlock);

void readBlocks (benchmark::State& state)
{
    Session s;
    SpectraBlock spectra;
    StatusBlock status;
    ParameterBlock parameters;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (s.bus->readSpectra (s.other.getSlot(), spectra));
        benchmark::DoNotOptimize (s.bus->readStatus (s.other.getSlot(), status));
        benchmark::DoNotOptimize (s.bus->readParameters (s.other.getSlot(), parameters));
    }
}
BENCHMARK (readBlocks);

void readSourceWindow (benchmark::State& state)
{
    Session s;
    std::vector<float> window (kBlock);
    for (auto _ : state)
    {
        const auto stream = s.own.sourceStream (s.other.getSlot());
        CaptureSnapshot snapshot;
        stream.readLatest (snapshot);
        benchmark::DoNotOptimize (stream.copySamples (snapshot.writePosition - kBlock, kBlock,
                                                      snapshot.writePosition, window.data()));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (readSourceWindow);

void commandRoundTrip (benchmark::State& state)
{
    Session s;
    for (auto _ : state)
    {
        s.bus->pushCommand (s.own.getSlot(), {1, 7, 0.5f, 1});
        benchmark::DoNotOptimize (s.own.popCommand());
    }
}
BENCHMARK (commandRoundTrip);

void listLiveSlots (benchmark::State& state)
{
    Session s;
    for (auto _ : state)
        benchmark::DoNotOptimize (s.bus->listLiveSlots (kelto::platform::linkClockMicros()));
}
BENCHMARK (listLiveSlots);
} // namespace
