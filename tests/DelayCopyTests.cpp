// The delay lines move whole blocks through their rings: for any block size (also longer than the ring),
// any delay and any change of delay, in place or into another buffer, the output and the ring are those
// of writing and reading sample by sample; so is the mirror delay's recording and its steady delay.
#include "dsp/DelayLine.h"
#include "dsp/MirrorDelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kelto::dsp;

namespace
{
constexpr int kRing = 64;

/** Sample by sample, as the delay lines did it: write the input, read delay samples back. */
class ReferenceDelay
{
public:
    void process (const float* input, float* output, int n, int delay)
    {
        delay = std::clamp (delay, 0, kRing - 1);
        for (int i = 0; i < n; ++i)
        {
            ring[static_cast<size_t> (write)] = input[i];
            output[i] = ring[static_cast<size_t> ((write - delay + kRing) % kRing)];
            write = (write + 1) % kRing;
        }
    }

private:
    std::vector<float> ring = std::vector<float> (kRing, 0.0f);
    int write = 0;
};

std::vector<float> signal (int n, int seed)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (seed * 1000 + i) + 0.5f;
    return x;
}

struct Step
{
    int blockSize, delay;
};

// Blocks that fit the ring with their delay, blocks that do not, zero delays, delays at and past the
// ring's end, and delays that change from block to block.
const std::vector<std::vector<Step>> kSequences = {
    { { 16, 0 }, { 16, 0 }, { 40, 5 }, { 7, 5 }, { 64, 0 } },
    { { 30, 20 }, { 30, 20 }, { 30, 40 }, { 1, 63 }, { 5, 63 }, { 50, 3 } },
    { { 100, 0 }, { 100, 10 }, { 3, 200 }, { 61, 2 }, { 200, 63 } },
    { { 1, 1 }, { 1, 0 }, { 63, 1 }, { 64, 1 }, { 65, 1 }, { 32, 32 }, { 33, 32 } },
};
} // namespace

TEST (DelayCopy, DelayLineMatchesSampleBySample)
{
    for (const bool inPlace : { false, true })
        for (size_t sequence = 0; sequence < kSequences.size(); ++sequence)
        {
            SCOPED_TRACE (testing::Message() << "sequence " << sequence << (inPlace ? " in place" : ""));
            DelayLine line;
            line.setSize (kRing);
            ReferenceDelay reference[2];
            int seed = 1;
            for (const auto& step : kSequences[sequence])
            {
                auto left = signal (step.blockSize, seed++);
                auto right = signal (step.blockSize, seed++);
                std::vector<float> expected[2] = { std::vector<float> (left.size()), std::vector<float> (right.size()) };
                reference[0].process (left.data(), expected[0].data(), step.blockSize, step.delay);
                reference[1].process (right.data(), expected[1].data(), step.blockSize, step.delay);

                std::vector<float> outLeft (left.size()), outRight (right.size());
                const float* in[] = { left.data(), right.data() };
                float* out[] = { inPlace ? left.data() : outLeft.data(), inPlace ? right.data() : outRight.data() };
                line.process (in, out, 2, step.blockSize, step.delay);

                for (int i = 0; i < step.blockSize; ++i)
                {
                    ASSERT_EQ (out[0][i], expected[0][static_cast<size_t> (i)]) << "block " << step.blockSize << " sample " << i;
                    ASSERT_EQ (out[1][i], expected[1][static_cast<size_t> (i)]) << "block " << step.blockSize << " sample " << i;
                }
            }
        }
}

// Recording while transparent and the steady delay afterwards, against the delay line's own sample by
// sample crossfade path (a crossfade step of 1 ends every crossfade after one sample).
TEST (DelayCopy, MirrorRecordingAndSteadyDelayMatchSampleBySample)
{
    for (size_t sequence = 0; sequence < kSequences.size(); ++sequence)
    {
        SCOPED_TRACE (sequence);
        MirrorDelayLine line;
        line.setSize (kRing);
        line.setCrossfadeStep (2.0f);
        ReferenceDelay reference;
        int seed = 1;
        int current = 0;
        for (const auto& step : kSequences[sequence])
        {
            auto samples = signal (step.blockSize, seed++);
            std::vector<float> expected (samples.size());
            const int delay = std::clamp (step.delay, 0, kRing - 1);

            if (delay == 0 && current == 0)
            {
                // Transparent: the line only records.
                reference.process (samples.data(), expected.data(), step.blockSize, 0);
                const float* in[] = { samples.data() };
                line.write (in, 1, step.blockSize);
                continue;
            }

            // The first sample after a change still reads the old delay, then the new one.
            std::vector<float> atOld (samples.size()), atNew (samples.size());
            ReferenceDelay old = reference;
            old.process (samples.data(), atOld.data(), step.blockSize, current);
            reference.process (samples.data(), atNew.data(), step.blockSize, delay);
            for (int i = 0; i < step.blockSize; ++i)
                expected[static_cast<size_t> (i)] = i == 0 && delay != current ? atOld[0] : atNew[static_cast<size_t> (i)];

            float* channels[] = { samples.data() };
            line.process (channels, 1, step.blockSize, step.delay);
            current = delay;
            for (int i = 0; i < step.blockSize; ++i)
                ASSERT_EQ (samples[static_cast<size_t> (i)], expected[static_cast<size_t> (i)]) << "block " << step.blockSize << " sample " << i;
        }
    }
}
