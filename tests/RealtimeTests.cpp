// After prepare, processing allocates nothing: every layout, block size (including blocks larger
// than prepared), oversampling factor, bypass state and the host's own bypass.
#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <numeric>

using zarvo::test::AllocationCounter;
using zarvo::test::makeSine;
using zarvo::test::ProcessorHarness;

namespace
{
struct Case
{
    int mainChannels, sidechainChannels, preparedBlock;
    float oversample;
};

class NoAllocation : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (NoAllocation, WhileProcessing)
{
    const auto c = GetParam();
    ProcessorHarness harness (c.mainChannels, c.sidechainChannels);
    harness.set ("oversample", c.oversample);
    harness.set ("b0_used", 1.0f);
    harness.prepare (48000.0, c.preparedBlock);

    // Every buffer is made before counting starts.
    const int sizes[] = { 1, 17, c.preparedBlock, 3 * c.preparedBlock + 5 };
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int n : sizes)
        blocks.push_back (makeSine (harness.totalChannels(), n, 440.0, 48000.0));
    juce::MidiBuffer midi;

    std::size_t allocations = 0;
    for (int round = 0; round < 3; ++round)
    {
        // Parameter changes come from the host, outside the audio callback.
        harness.set ("bypass", round == 1 ? 1.0f : 0.0f);
        harness.set ("oversample", round == 2 ? 2.0f - c.oversample : c.oversample);

        AllocationCounter counter;
        for (auto& block : blocks)
            harness.processor.processBlock (block, midi);
        for (auto& block : blocks)
            harness.processor.processBlockBypassed (block, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P (Layouts, NoAllocation,
                          testing::Values (Case { 2, 0, 512, 0 }, Case { 1, 0, 256, 0 }, Case { 2, 2, 512, 1 },
                                           Case { 2, 1, 64, 2 }, Case { 1, 2, 16, 1 }));

TEST (AllocationCounter, SeesAllocations)
{
    AllocationCounter counter;
    juce::AudioBuffer<float> buffer (2, 1024);
    std::vector<int> values (100, 1);
    EXPECT_EQ (std::accumulate (values.begin(), values.end(), 0), 100);
    EXPECT_GE (counter.count(), 2u);
}
