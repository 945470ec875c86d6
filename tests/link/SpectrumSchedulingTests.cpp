// When the link's spectra are made: no call makes more than one transform, the streams' spectra come out
// together and show the windows that ended at the hop (not what came after), blocks of a hop or longer
// still give every stream its spectrum, and while nobody looks nothing is made, yet the first spectra
// after looking again already show the signal.
#include "link/SpectrumPublisher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kelto::link::kSilentLevel;
using kelto::link::kSpectrumPoints;
using kelto::link::kStreamCount;
using kelto::link::SpectrumPublisher;

namespace
{
constexpr double kRate = 48000.0;

int pointOf (double frequency)
{
    return static_cast<int> (std::floor (kSpectrumPoints * std::log (frequency / 10.0) / std::log (3000.0)));
}

float levelAt (const SpectrumPublisher& publisher, int stream, double frequency)
{
    return publisher.spectrum (stream)[static_cast<size_t> (pointOf (frequency))];
}

/** Each stream plays its own sine (stream s at frequencies[s]) from sample `from` on; a frequency of 0
    is silence pushed as samples. */
struct Feed
{
    SpectrumPublisher publisher;
    std::int64_t position = 0;
    double frequencies[kStreamCount] = { 500.0, 1000.0, 2000.0 };
    float amplitude = 0.5f;

    /** One block into every stream; the number of transforms it made, and whether spectra came out. */
    std::pair<int, bool> block (int n, bool wanted = true)
    {
        std::vector<float> samples (static_cast<size_t> (n));
        for (int s = 0; s < kStreamCount; ++s)
        {
            for (int i = 0; i < n; ++i)
                samples[static_cast<size_t> (i)] =
                    amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequencies[s]
                                                              * static_cast<double> (position + i) / kRate));
            const float* channels[] = { samples.data() };
            publisher.push (s, channels, 1, n);
        }
        position += n;
        const int before = publisher.getTransformCount();
        const bool fresh = publisher.advance (n, wanted);
        return { publisher.getTransformCount() - before, fresh };
    }
};
} // namespace

TEST (SpectrumScheduling, OneTransformPerBlockAndTheSpectraComeTogether)
{
    for (const int blockSize : { 64, 512, 1024 })
    {
        SCOPED_TRACE (blockSize);
        Feed feed;
        std::vector<std::int64_t> publishedAt;
        int transforms = 0;
        while (feed.position < 8192 + 8 * 2048)
        {
            const auto [made, fresh] = feed.block (blockSize);
            ASSERT_LE (made, 1) << "at sample " << feed.position;
            transforms += made;
            if (fresh)
            {
                publishedAt.push_back (feed.position);
                ASSERT_EQ (transforms % kStreamCount, 0) << "a publication with a stream still waiting";
            }
        }

        // The first hop after the start-up wait, then every hop; three blocks of a hop each take two hops.
        ASSERT_GE (publishedAt.size(), 4u);
        const std::int64_t spacing = blockSize * 3 <= 2048 ? 2048 : 4096;
        for (size_t k = 1; k < publishedAt.size(); ++k)
            EXPECT_EQ (publishedAt[k] - publishedAt[k - 1], spacing);
        EXPECT_LE (publishedAt.front() - 8192, 3 * blockSize);
    }
}

// Each stream changes to a louder sine right after a hop; the spectra made in the blocks after it still
// show the old sines only.
TEST (SpectrumScheduling, SpectraShowTheWindowsThatEndedAtTheHop)
{
    Feed feed;
    while (feed.position < 8192 + 2048)
        feed.block (512);
    ASSERT_EQ (feed.position % 2048, 0);

    feed.frequencies[0] = 6000.0;
    feed.frequencies[1] = 7000.0;
    feed.frequencies[2] = 8000.0;
    feed.amplitude = 1.0f;
    bool fresh = false;
    while (!fresh)
        fresh = feed.block (512).second;

    const double before[] = { 500.0, 1000.0, 2000.0 };
    const double after[] = { 6000.0, 7000.0, 8000.0 };
    for (int s = 0; s < kStreamCount; ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_TRUE (feed.publisher.hasSpectrum (s));
        EXPECT_NEAR (levelAt (feed.publisher, s, before[s]), -6.02f, 1.0f);
        EXPECT_LT (levelAt (feed.publisher, s, after[s]), -100.0f);
    }
}

// Blocks of 4096 and of 40000 samples run past a window before its turn comes: it is transformed
// before it is overwritten.
TEST (SpectrumScheduling, LongBlocksStillGiveEveryStreamItsSpectrum)
{
    for (const int blockSize : { 4096, 40000 })
    {
        SCOPED_TRACE (blockSize);
        Feed feed;
        int publications = 0;
        for (int block = 0; block < 12; ++block)
            publications += feed.block (blockSize).second ? 1 : 0;

        EXPECT_GE (publications, 3);
        for (int s = 0; s < kStreamCount; ++s)
            EXPECT_NEAR (levelAt (feed.publisher, s, feed.frequencies[s]), -6.02f, 1.0f) << s;
    }
}

TEST (SpectrumScheduling, NothingIsMadeWhileNobodyLooks)
{
    Feed feed;
    while (feed.position < 48000)
    {
        const auto [made, fresh] = feed.block (128, false);
        ASSERT_EQ (made, 0);
        ASSERT_FALSE (fresh);
    }
    for (int s = 0; s < kStreamCount; ++s)
        EXPECT_EQ (feed.publisher.spectrum (s)[100], kSilentLevel);

    // Looking again: within a hop and the three blocks of the transforms, with the signal already in the
    // windows.
    const auto lookedAt = feed.position;
    bool fresh = false;
    while (!fresh)
        fresh = feed.block (128).second;
    EXPECT_LE (feed.position - lookedAt, 2048 + 3 * 128);
    for (int s = 0; s < kStreamCount; ++s)
        EXPECT_NEAR (levelAt (feed.publisher, s, feed.frequencies[s]), -6.02f, 1.0f) << s;

    // Looking away in the middle of a hop's transforms drops them.
    while (feed.block (128).first == 0)
    {
    }
    EXPECT_FALSE (feed.block (128, false).second);
    EXPECT_EQ (feed.block (128, false).first, 0);
}
