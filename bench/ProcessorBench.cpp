// processBlock at 48 kHz, stereo, 512-sample blocks: ns per sample frame, next to a plain copy of
// the same block (the baseline every figure is read against).
#include "plugin/KeltoProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

juce::AudioBuffer<float> noiseBlock (int channels)
{
    juce::AudioBuffer<float> block (channels, kBlock);
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kBlock; ++i)
            block.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    return block;
}

void reportPerFrame (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * kBlock);
    // kInvert of a rate gives seconds per frame; the console shows it with an "n" for nanoseconds.
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations()) * kBlock,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void copyBlock (benchmark::State& state)
{
    auto source = noiseBlock (2);
    juce::AudioBuffer<float> destination (2, kBlock);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            destination.copyFrom (c, 0, source, c, 0, kBlock);
        benchmark::DoNotOptimize (destination.getReadPointer (0));
    }
    reportPerFrame (state);
}

void processBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kelto::KeltoProcessor processor;
    auto* oversample = processor.getParameterTree().getParameter ("oversample");
    oversample->setValueNotifyingHost (oversample->convertTo0to1 (static_cast<float> (state.range (0))));
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    auto block = noiseBlock (processor.getTotalNumInputChannels());
    const auto input = block;
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    reportPerFrame (state);
}
} // namespace

BENCHMARK (copyBlock)->Name ("baseline/copy_block");
BENCHMARK (processBlock)->Name ("processor/no_bands")->ArgName ("oversampling")->Arg (0)->Arg (1)->Arg (2);
