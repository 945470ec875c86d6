// The delay lines of the audio path: a plain delay that changes at once, and the mirror delay that
// crossfades between read positions so that a change never jumps.
#include "dsp/DelayLine.h"
#include "dsp/MirrorDelayLine.h"
#include "dsp/SoftBypass.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelto::dsp;

namespace
{
std::vector<float> ramp (int n, float start = 1.0f)
{
    std::vector<float> values (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        values[static_cast<size_t> (i)] = start + static_cast<float> (i);
    return values;
}
} // namespace

TEST (DelayLine, DelaysAcrossBlocksAndWrapsTheRing)
{
    DelayLine line;
    line.setSize (8);
    const auto input = ramp (20);
    std::vector<float> output (20);

    // Blocks of 3 through a ring of 8 with a delay of 5.
    for (int start = 0; start < 20; start += 3)
    {
        const int n = std::min (3, 20 - start);
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        line.process (in, out, 1, n, 5);
    }

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (output[static_cast<size_t> (i)], i >= 5 ? input[static_cast<size_t> (i - 5)] : 0.0f) << i;
}

TEST (DelayLine, DelayIsClampedToTheRing)
{
    DelayLine line;
    line.setSize (4);
    auto data = ramp (10);
    float* channels[] = { data.data() };
    line.process (channels, channels, 1, 10, 100); // in place, clamped to 3
    EXPECT_EQ (data[3], 1.0f);
    EXPECT_EQ (data[9], 7.0f);
}

TEST (MirrorDelayLine, ChangingTheDelayCrossfadesWithoutAJump)
{
    MirrorDelayLine line;
    line.setSize (64);
    line.setCrossfadeStep (0.25f);

    auto first = ramp (16);
    float* a[] = { first.data() };
    line.process (a, 1, 16, 0);
    EXPECT_TRUE (line.isTransparent());
    EXPECT_EQ (first[15], 16.0f);

    auto second = ramp (8, 17.0f);
    float* b[] = { second.data() };
    line.process (b, 1, 8, 4);
    // Old read (delay 0) to new read (delay 4) over four samples, x − 4·fade: the output holds
    // still while the read position moves back, then continues.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (second[static_cast<size_t> (i)], 17.0f + i - 4.0f * 0.25f * i) << i;
    EXPECT_FLOAT_EQ (second[4], 17.0f);
    EXPECT_FLOAT_EQ (second[7], 20.0f);
    EXPECT_FALSE (line.isTransparent());
}

// A delay switched on after a long stretch at zero starts from the signal's own recent past.
TEST (MirrorDelayLine, RecordsWhileTransparent)
{
    MirrorDelayLine line;
    line.setSize (64);
    line.setCrossfadeStep (1.0f);

    auto past = ramp (32);
    const float* recorded[] = { past.data() };
    line.write (recorded, 1, 32);

    std::vector<float> now (4, 100.0f);
    float* channels[] = { now.data() };
    line.process (channels, 1, 4, 10);
    // First sample is the old read (no delay), then the new delay reads 10 samples back.
    EXPECT_FLOAT_EQ (now[0], 100.0f);
    EXPECT_FLOAT_EQ (now[1], past[23]);
}

TEST (SoftBypass, RampLengthAndDirection)
{
    struct Case
    {
        double rate;
        int rampSamples;
    };
    for (const auto& c : { Case { 48000.0, 960 }, Case { 44100.0, 882 }, Case { 2000.0, 64 } })
    {
        SoftBypass bypass;
        bypass.prepare (c.rate, false);
        EXPECT_FLOAT_EQ (bypass.getStep(), 1.0f / c.rampSamples);

        std::vector<float> processed (static_cast<size_t> (c.rampSamples + 10), 1.0f);
        std::vector<float> dry (processed.size(), 0.0f);
        float* p[] = { processed.data() };
        const float* d[] = { dry.data() };
        bypass.apply (p, d, 1, static_cast<int> (processed.size()), true);

        EXPECT_NEAR (processed[0], 1.0f - bypass.getStep(), 1.0e-6f);
        EXPECT_NEAR (processed[static_cast<size_t> (c.rampSamples / 2 - 1)], 0.5f, 1.0e-3f);
        EXPECT_NEAR (processed[static_cast<size_t> (c.rampSamples - 1)], 0.0f, 1.0e-4f);
        EXPECT_EQ (processed.back(), 0.0f);
        EXPECT_TRUE (bypass.isFullyBypassed (true));
        EXPECT_TRUE (bypass.needsMixing (true));
        EXPECT_FALSE (bypass.needsMixing (false) && bypass.getMix() == 0.0f);
    }
}
