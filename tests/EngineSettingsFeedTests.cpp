// The engine hears every change at the next block although a band is read again only when its change
// counter moved: a solo flag (which is not a parameter), a band parameter and a global one.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using zarvo::test::makeSine;
using zarvo::test::ProcessorHarness;

namespace
{
float rmsOfLastHalf (const juce::AudioBuffer<float>& block)
{
    const int half = block.getNumSamples() / 2;
    return block.getRMSLevel (0, half, half);
}
} // namespace

TEST (EngineSettingsFeed, SoloFlagsAndParametersReachTheNextBlock)
{
    ProcessorHarness harness;
    harness.set ("b0_used", 1.0f);
    harness.set ("b0_freq", 4000.0f);
    harness.set ("b0_q", 4.0f);
    harness.prepare (48000.0, 2048);

    // A 100 Hz tone, far below the band: it passes the equaliser, not the band's solo filter.
    const auto tone = makeSine (2, 16 * 2048, 100.0, 48000.0, 0.5f);
    int position = 0;
    const auto blockOut = [&]
    {
        juce::AudioBuffer<float> block (2, 2048);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, tone, c, position, 2048);
        position += 2048;
        harness.process (block);
        return rmsOfLastHalf (block);
    };

    const float plain = blockOut();
    EXPECT_NEAR (plain, 0.354f, 0.02f);

    harness.processor.setSoloFlag (0, true);
    EXPECT_LT (blockOut(), 0.1f * plain) << "the solo flag did not reach the engine";
    harness.processor.setSoloFlag (0, false);
    EXPECT_NEAR (blockOut(), plain, 0.02f);

    harness.set ("b0_freq", 100.0f);
    harness.set ("b0_gain", 12.0f);
    blockOut(); // the glide
    EXPECT_NEAR (blockOut(), 4.0f * plain, 0.2f) << "the band change did not reach the engine";

    harness.set ("out_gain", -12.0f);
    blockOut();
    EXPECT_NEAR (blockOut(), plain, 0.02f) << "the output gain did not reach the engine";
}
