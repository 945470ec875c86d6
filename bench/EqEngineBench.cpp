// Cost of the equaliser engine per stereo frame: static, dynamic and mixed bands in 512-sample blocks,
// silence after a loud passage, the per-section kernels on their own, and Make Room next to 8 static bells.
//
// Instructions per band and frame: run one case under callgrind (bench/BenchSupport.h, or
//   bench/instructions-per-frame build/bench/zarvo-engine-bench '^StaticBells/8$')
// and do the same for the 0-band case and subtract it: what remains, divided by the band count, is the cost
// of a band.
#include "BenchSupport.h"
#include "dsp/EqEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace kelto::dsp;
using zarvo::bench::FlushDenormals;
using zarvo::bench::timedFramesOf;

constexpr int kBlockSize = 512;
constexpr double kHostRate = 48000.0;

BandSettings band (FilterType type, double frequency, double gain, double q, int slope = 3,
                   ChannelMode channel = ChannelMode::stereo)
{
    BandSettings s;
    s.active = true;
    s.type = static_cast<std::uint8_t> (type);
    s.frequency = frequency;
    s.gain = gain;
    s.q = q;
    s.slope = slope;
    s.channel = static_cast<std::uint8_t> (channel);
    return s;
}

/** Bells spread over the spectrum, alternately boosting and cutting. */
BandSettings spreadBell (int index, int count)
{
    const double frequency = 60.0 * std::pow (200.0, count > 1 ? index / (count - 1.0) : 0.5);
    return band (FilterType::bell, frequency, index % 2 == 0 ? 4.0 : -3.0, 1.2);
}

BandSettings dynamicBell (int index, int count, bool moving)
{
    auto s = spreadBell (index, count);
    s.dynamic = true;
    s.dynamicRange = -6.0;
    s.autoThreshold = false;
    s.threshold = moving ? -40.0 : 20.0; // above any level: the gain never moves
    return s;
}

std::vector<BandSettings> mixedBands()
{
    std::vector<BandSettings> bands;
    bands.push_back (band (FilterType::lowCut, 30.0, 0.0, 0.7071, 3));
    bands.push_back (band (FilterType::highCut, 18000.0, 0.0, 0.7071, 1));
    bands.push_back (band (FilterType::lowShelf, 120.0, 2.0, 0.7));
    bands.push_back (band (FilterType::highShelf, 9000.0, -1.5, 0.7));
    bands.push_back (band (FilterType::tilt, 1000.0, 1.0, 0.5));
    bands.push_back (band (FilterType::notch, 3150.0, 0.0, 8.0));
    bands.push_back (band (FilterType::bell, 250.0, 3.0, 1.0, 3, ChannelMode::mid));
    bands.push_back (band (FilterType::bell, 4000.0, 2.0, 1.0, 3, ChannelMode::side));
    bands.push_back (band (FilterType::bell, 800.0, -2.0, 2.0, 3, ChannelMode::left));
    bands.push_back (band (FilterType::bell, 800.0, -2.0, 2.0, 3, ChannelMode::right));
    for (int i = 0; i < 2; ++i)
        bands.push_back (dynamicBell (i, 2, true));
    for (int i = 0; static_cast<int> (bands.size()) < EqEngine::kNumBands; ++i)
        bands.push_back (spreadBell (i, 12));
    return bands;
}

struct Workload
{
    double oversampling = 1.0;
    std::vector<BandSettings> bands;
};

std::vector<float> noiseBlock (int numSamples, unsigned seed, float amplitude)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x (static_cast<std::size_t> (numSamples));
    for (auto& v : x)
        v = dist (random);
    return x;
}

void runWorkload (benchmark::State& state, const Workload& workload, const std::string& caseName)
{
    const FlushDenormals flushing;
    const double rate = kHostRate * workload.oversampling;
    const int blockSize = static_cast<int> (kBlockSize * workload.oversampling);

    EqEngine engine;
    engine.prepare (rate, 2, 4.0 * kHostRate, 16384);
    for (std::size_t b = 0; b < workload.bands.size(); ++b)
        engine.setBand (static_cast<int> (b), workload.bands[b]);
    engine.setGlobal (GlobalSettings{});

    const auto left = noiseBlock (blockSize, 1, 0.25f);
    const auto right = noiseBlock (blockSize, 2, 0.25f);
    std::vector<float> workLeft (left.size()), workRight (right.size());
    float* channels[2] = {workLeft.data(), workRight.data()};

    auto processOneBlock = [&]
    {
        std::copy (left.begin(), left.end(), workLeft.begin());
        std::copy (right.begin(), right.end(), workRight.begin());
        engine.process (channels, 2, blockSize, nullptr, 0, nullptr, nullptr);
        benchmark::DoNotOptimize (workLeft.data());
        benchmark::DoNotOptimize (workRight.data());
    };

    // Let the settings glide in and the detectors settle before measuring.
    for (int i = 0; i < static_cast<int> (rate) / blockSize; ++i)
        processOneBlock();

    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state)
        processOneBlock();
    CALLGRIND_TOGGLE_COLLECT;

    const double frames = static_cast<double> (state.iterations()) * kBlockSize; // host frames
    double& timed = timedFramesOf (caseName);
    timed += static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cg_frames"] = timed;
    state.counters["bands"] = static_cast<double> (workload.bands.size());
}

void StaticBells (benchmark::State& state)
{
    Workload w;
    const int count = static_cast<int> (state.range (0));
    for (int i = 0; i < count; ++i)
        w.bands.push_back (spreadBell (i, count));
    runWorkload (state, w, "StaticBells/" + std::to_string (count));
}
BENCHMARK (StaticBells)->Arg (0)->Arg (1)->Arg (8)->Arg (24);

void DynamicBells (benchmark::State& state)
{
    Workload w;
    for (int i = 0; i < 8; ++i)
        w.bands.push_back (dynamicBell (i, 8, state.range (0) != 0));
    runWorkload (state, w, "DynamicBells/" + std::to_string (state.range (0)));
}
// 1: gains move with the signal, so most chunks redesign the bands; 0: the detectors run, the gain rests.
BENCHMARK (DynamicBells)->Arg (1)->Arg (0);

void MixedBandsAt4x (benchmark::State& state)
{
    Workload w;
    w.oversampling = 4.0;
    if (state.range (0) != 0)
        w.bands = mixedBands();
    runWorkload (state, w, "MixedBandsAt4x/" + std::to_string (state.range (0)));
}
BENCHMARK (MixedBandsAt4x)->Arg (0)->Arg (24);

/** Ten seconds of silence processed right after a loud second, or after more silence: with denormals flushed
    the two must cost the same. */
void Silence (benchmark::State& state)
{
    const FlushDenormals flushing;
    EqEngine engine;
    engine.prepare (kHostRate, 2, 4.0 * kHostRate, 16384);
    const auto bands = mixedBands();
    for (std::size_t b = 0; b < bands.size(); ++b)
        engine.setBand (static_cast<int> (b), bands[b]);

    const bool afterLoud = state.range (0) != 0;
    const auto loud = noiseBlock (kBlockSize, 3, afterLoud ? 1.0f : 0.0f);
    std::vector<float> work (kBlockSize), workRight (kBlockSize);
    float* channels[2] = {work.data(), workRight.data()};
    for (int i = 0; i < static_cast<int> (kHostRate) / kBlockSize; ++i)
    {
        std::copy (loud.begin(), loud.end(), work.begin());
        std::copy (loud.begin(), loud.end(), workRight.begin());
        engine.process (channels, 2, kBlockSize, nullptr, 0, nullptr, nullptr);
    }

    for (auto _ : state)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        std::fill (workRight.begin(), workRight.end(), 0.0f);
        engine.process (channels, 2, kBlockSize, nullptr, 0, nullptr, nullptr);
        benchmark::DoNotOptimize (work.data());
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kBlockSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (Silence)
    ->ArgName ("afterLoud")
    ->Arg (1)
    ->Arg (0)
    ->Iterations (938)
    ->Repetitions (5)
    ->ReportAggregatesOnly();

/** CPU time per second of stereo audio at 48 or 96 kHz in 512-sample blocks: the engine with no
    bands, with 8 static bells, or with Make Room alone, without a source (it analyses and delays but never
    cuts) or with a noise sidechain against a noise track (it cuts nearly everywhere, so every hop also runs
    the inverse transforms). A Make Room case minus the empty engine is Make Room's own cost. */
void MakeRoomNextToBells (benchmark::State& state)
{
    enum Case
    {
        emptyEngine,
        eightBells,
        makeRoomWithoutSource,
        makeRoomCutting
    };
    const FlushDenormals flushing;
    const double rate = static_cast<double> (state.range (0));
    const auto which = static_cast<Case> (state.range (1));

    EqEngine engine;
    engine.prepare (rate, 2, 4.0 * rate, 16384);
    if (which == eightBells)
        for (int i = 0; i < 8; ++i)
            engine.setBand (i, spreadBell (i, 8));
    MakeRoomSettings makeRoom;
    makeRoom.on = which == makeRoomWithoutSource || which == makeRoomCutting;
    engine.setMakeRoom (makeRoom);

    // A second of distinct blocks, so that the analysis sees a changing signal.
    const int numBlocks = static_cast<int> (rate) / kBlockSize;
    const int length = numBlocks * kBlockSize;
    const auto left = noiseBlock (length, 5, 0.25f);
    const auto right = noiseBlock (length, 6, 0.25f);
    const auto source = noiseBlock (length, 7, 0.25f);
    std::vector<float> workLeft (kBlockSize), workRight (kBlockSize);
    float* channels[2] = {workLeft.data(), workRight.data()};
    int block = 0;

    auto processOneBlock = [&]
    {
        const auto offset = static_cast<std::ptrdiff_t> (block * kBlockSize);
        std::copy (left.begin() + offset, left.begin() + offset + kBlockSize, workLeft.begin());
        std::copy (right.begin() + offset, right.begin() + offset + kBlockSize, workRight.begin());
        const float* sidechain[1] = {source.data() + offset};
        const bool withSource = which == makeRoomCutting;
        engine.process (channels, 2, kBlockSize, withSource ? sidechain : nullptr, withSource ? 1 : 0,
                        nullptr, nullptr);
        benchmark::DoNotOptimize (workLeft.data());
        benchmark::DoNotOptimize (workRight.data());
        block = (block + 1) % numBlocks;
    };

    // Past the warm-up and the crossfade, with the cuts settled.
    for (int i = 0; i < numBlocks; ++i)
        processOneBlock();
    if (which == makeRoomCutting && engine.getMakeRoomDeepestCut() > -1.0f)
        state.SkipWithError ("Make Room is not cutting");

    for (auto _ : state)
        processOneBlock();

    const double audioSeconds = static_cast<double> (state.iterations()) * kBlockSize / rate;
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (MakeRoomNextToBells)
    ->ArgNames ({"rate", "case"})
    ->ArgsProduct ({{48000, 96000}, {0, 1, 2, 3}})
    ->Unit (benchmark::kMicrosecond);

/** N unramped sections over one 32-frame chunk, in either kernel set. */
void SectionKernelRun (benchmark::State& state, const ChunkKernels& kernels)
{
    const int numSections = static_cast<int> (state.range (0));
    std::vector<SectionRuntime> sections (static_cast<std::size_t> (numSections));
    std::vector<SectionRuntime*> pointers;
    for (int k = 0; k < numSections; ++k)
    {
        const auto design = designBandFilter ({FilterType::bell, 200.0 * (k + 1), 3.0, 1.0, 3}, kHostRate);
        sections[static_cast<std::size_t> (k)].setCoefficients (0, design.sections[0]);
        sections[static_cast<std::size_t> (k)].setCoefficients (1, design.sections[0]);
        pointers.push_back (&sections[static_cast<std::size_t> (k)]);
    }
    alignas (16) double frames[2 * EqEngine::kChunkSize];
    const auto input = noiseBlock (2 * EqEngine::kChunkSize, 4, 0.5f);

    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), frames);
        kernels.applyStereo (pointers.data(), numSections, frames, EqEngine::kChunkSize);
        benchmark::DoNotOptimize (frames);
    }
    CALLGRIND_TOGGLE_COLLECT;

    double& timed = timedFramesOf (std::string (kernels.name) + "/" + std::to_string (numSections));
    timed += static_cast<double> (state.iterations()) * EqEngine::kChunkSize;
    state.counters["ns_per_section_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * EqEngine::kChunkSize * numSections,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cg_frames"] = timed;
}

void BaselineKernels (benchmark::State& state)
{
    SectionKernelRun (state, baselineChunkKernels());
}
void BestKernels (benchmark::State& state)
{
    SectionKernelRun (state, bestChunkKernels());
}
BENCHMARK (BaselineKernels)->Arg (1)->Arg (4)->Arg (8);
BENCHMARK (BestKernels)->Arg (1)->Arg (4)->Arg (8);
} // namespace
