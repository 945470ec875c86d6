// The analyser: one display tick (20 ms of audio waiting in each of the three queues, then an
// update of all three sources) at each resolution, and the audio thread's cost of feeding it per
// stereo frame, next to copying the same block (the baseline).
#include "dsp/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
using kelto::dsp::SpectrumAnalyzer;

constexpr int kBlock = 512;

std::vector<float> noise (int n)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> samples (static_cast<size_t> (n));
    for (auto& sample : samples)
        sample = uniform (random);
    return samples;
}

void tick (benchmark::State& state)
{
    SpectrumAnalyzer analyzer;
    analyzer.setSampleRate (48000.0);
    analyzer.setOrder (SpectrumAnalyzer::orderForResolution (static_cast<int> (state.range (0))));
    const auto left = noise (960), right = noise (960);
    const float* channels[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        for (int source = 0; source < SpectrumAnalyzer::kNumSources; ++source)
            analyzer.pushSamples (source, channels, 2, 960);
        for (int source = 0; source < SpectrumAnalyzer::kNumSources; ++source)
            analyzer.update (source, 0.02);
        benchmark::DoNotOptimize (analyzer.getDisplay (0).data());
    }
}

void feed (benchmark::State& state)
{
    SpectrumAnalyzer analyzer;
    const auto left = noise (kBlock), right = noise (kBlock);
    const float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        analyzer.pushSamples (0, channels, 2, kBlock);
        analyzer.update (0, 0.0); // keeps the queue from filling; not part of the audio thread's cost
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void feedOnly (benchmark::State& state)
{
    SpectrumAnalyzer analyzer;
    const auto left = noise (kBlock), right = noise (kBlock);
    const float* channels[] = { left.data(), right.data() };
    int pushes = 0;
    for (auto _ : state)
    {
        analyzer.pushSamples (0, channels, 2, kBlock);
        if (++pushes == 100)
        {
            state.PauseTiming();
            analyzer.update (0, 0.0);
            pushes = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void copyBaseline (benchmark::State& state)
{
    const auto left = noise (kBlock), right = noise (kBlock);
    std::vector<float> outLeft (kBlock), outRight (kBlock);
    for (auto _ : state)
    {
        std::copy (left.begin(), left.end(), outLeft.begin());
        std::copy (right.begin(), right.end(), outRight.begin());
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
} // namespace

BENCHMARK (tick)->Name ("analyzer/tick_three_sources")->ArgName ("resolution")->DenseRange (0, 3);
BENCHMARK (feedOnly)->Name ("analyzer/feed_per_block");
BENCHMARK (feed)->Name ("analyzer/feed_and_drain_per_block");
BENCHMARK (copyBaseline)->Name ("baseline/copy_stereo_block");
