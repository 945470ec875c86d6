// A host state and a preset saved by an earlier build load to the same parameters and play the
// same audio as the same settings made by hand: old sessions sound the same after an update.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace kelto;
using zarvo::test::ProcessorHarness;

namespace
{
const juce::File dataFolder (ZARVO_TEST_DATA_DIR);

struct Setting
{
    const char* id;
    float value;
};

// What tests/data/golden-state.bin and golden-preset.kelto were saved with.
const Setting goldenSettings[] = {
    { "b0_used", 1 },    { "b0_type", 3 },     { "b0_freq", 35 },       { "b0_slope", 5 },      { "b1_used", 1 },
    { "b1_freq", 320 },  { "b1_gain", -4.5f }, { "b1_q", 1.4f },        { "b1_chan", 3 },       { "b2_used", 1 },
    { "b2_type", 2 },    { "b2_freq", 9500 },  { "b2_gain", 2.5f },     { "b2_dyn", 1 },        { "b2_dynrange", -6 },
    { "b2_dynauto", 0 }, { "b2_dynthr", -24 }, { "b2_dynatk", 3 },      { "b2_dynrel", 200 },   { "out_gain", -1.5f },
    { "gain_scale", 80 }, { "auto_gain", 1 },  { "an_speed", 4 },       { "db_range", 2 },
};

void applyByHand (KeltoProcessor& processor)
{
    for (const auto& setting : goldenSettings)
    {
        auto* parameter = processor.getParameterTree().getParameter (setting.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
}

void expectGoldenValues (KeltoProcessor& processor)
{
    for (const auto& setting : goldenSettings)
        EXPECT_NEAR (processor.getParameterTree().getRawParameterValue (setting.id)->load(), setting.value,
                     1.0e-3f * (1.0f + std::abs (setting.value)))
            << setting.id;

    // Everything else is at its default.
    KeltoProcessor byHand;
    applyByHand (byHand);
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (processor.getParameters()[i]->getValue(), byHand.getParameters()[i]->getValue()) << i;
}

juce::AudioBuffer<float> render (ProcessorHarness& harness)
{
    juce::AudioBuffer<float> noise (2, 48000);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);

    harness.prepare (48000.0, 512);
    return harness.run (noise, 512);
}

// A value read back from text may differ from the typed one in its last bit, so the two renders
// agree to far below audibility rather than bit for bit.
void expectSameAudioAsByHand (ProcessorHarness& restored)
{
    ProcessorHarness byHand;
    applyByHand (byHand.processor);
    const auto expected = render (byHand);
    const auto actual = render (restored);

    float largestDifference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (actual.getSample (c, i) - expected.getSample (c, i)));
    EXPECT_LT (largestDifference, 1.0e-5f); // below −100 dBFS
    EXPECT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.1f);
}
} // namespace

TEST (GoldenFiles, HostStateLoadsAndPlaysTheSame)
{
    juce::MemoryBlock blob;
    ASSERT_TRUE (dataFolder.getChildFile ("golden-state.bin").loadFileAsData (blob));

    ProcessorHarness harness;
    harness.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    expectGoldenValues (harness.processor);
    expectSameAudioAsByHand (harness);
}

TEST (GoldenFiles, PresetLoadsAndPlaysTheSame)
{
    ProcessorHarness harness;
    ASSERT_TRUE (harness.processor.loadPreset (dataFolder.getChildFile ("golden-preset.kelto")));
    EXPECT_EQ (harness.processor.getPresetName(), "Golden Mix");
    expectGoldenValues (harness.processor);
    expectSameAudioAsByHand (harness);
}
