// The session spectra: a sine shows at its frequency with its level (0 dB for full scale) at
// several rates, far from it the levels fall away, points above Nyquist and silent streams read
// -200, streams are the mean of their channels, and after a rate change the analysis waits 8192
// samples before producing spectra every 2048.
#include "link/SpectrumPublisher.h"

#include <gtest/gtest.h>

#include <cmath>

using kelto::link::kSilentLevel;
using kelto::link::kSpectrumPoints;
using kelto::link::SpectrumPublisher;

namespace
{
int pointOf (double frequency)
{
    return static_cast<int> (std::floor (kSpectrumPoints * std::log (frequency / 10.0) / std::log (3000.0)));
}

/** Pushes a sine into the post stream for n samples in blocks; returns the blocks that made spectra. */
std::vector<int> feedSine (SpectrumPublisher& publisher, double rate, double frequency, float amplitude,
                           int total, int block)
{
    std::vector<float> left (static_cast<size_t> (block));
    std::vector<int> fresh;
    for (int b = 0; b * block < total; ++b)
    {
        for (int i = 0; i < block; ++i)
            left[static_cast<size_t> (i)] =
                amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency *
                                                          (b * block + i) / rate));
        const float* channels[] = {left.data()};
        publisher.push (1, channels, 1, block);
        if (publisher.advance (block))
            fresh.push_back (b);
    }
    return fresh;
}
} // namespace

TEST (SpectrumPublisher, SineLevelsAtSeveralRates)
{
    struct Case
    {
        double rate, frequency;
        float amplitude, expectedDb, tolerance;
    };
    const Case cases[] = {
        {48000.0, 1000.0, 0.5f, -6.02f, 1.0f},
        {44100.0, 100.0, 1.0f, 0.0f, 1.5f}, // low points fall between bins
        {96000.0, 5000.0, 0.25f, -12.04f, 1.0f},
        {500.0, 1000.0, 1.0f, 0.0f, 1.0f}, // a rate below 1000 Hz is taken as 48 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SpectrumPublisher publisher;
        publisher.setSampleRate (c.rate);
        feedSine (publisher, publisher.getSampleRate(), c.frequency, c.amplitude, 16384, 256);

        ASSERT_TRUE (publisher.hasSpectrum (1));
        const auto& post = publisher.spectrum (1);
        EXPECT_NEAR (post[static_cast<size_t> (pointOf (c.frequency))], c.expectedDb, c.tolerance);
        EXPECT_LT (post[static_cast<size_t> (pointOf (c.frequency / 4))], c.expectedDb - 50.0f);
        EXPECT_LT (post[static_cast<size_t> (pointOf (c.frequency * 4))], c.expectedDb - 50.0f);

        // Points wholly above Nyquist have no bins.
        const double nyquist = publisher.getSampleRate() / 2;
        for (int k = 0; k < kSpectrumPoints; ++k)
        {
            const bool aboveNyquist =
                10.0 * std::pow (3000.0, k / 320.0) > nyquist + publisher.getSampleRate() / 8192;
            ASSERT_TRUE (!aboveNyquist || post[static_cast<size_t> (k)] == kSilentLevel) << k;
        }

        EXPECT_FALSE (publisher.hasSpectrum (0));
        EXPECT_FALSE (publisher.hasSpectrum (2));
        for (float level : publisher.spectrum (2))
            ASSERT_EQ (level, kSilentLevel);
    }
}

TEST (SpectrumPublisher, WaitsAfterARateChangeThenEvery2048Samples)
{
    SpectrumPublisher publisher;
    publisher.setSampleRate (48000.0);

    const auto fresh = feedSine (publisher, 48000.0, 1000.0, 0.5f, 512 * 32, 512);
    const std::vector<int> expected = {15, 19, 23, 27, 31}; // from 8192 samples on, every 2048
    EXPECT_EQ (fresh, expected);

    // A rate change restarts the wait but keeps the last spectra.
    const float before = publisher.spectrum (1)[static_cast<size_t> (pointOf (1000.0))];
    publisher.setSampleRate (44100.0);
    EXPECT_EQ (publisher.spectrum (1)[static_cast<size_t> (pointOf (1000.0))], before);
    EXPECT_EQ (feedSine (publisher, 44100.0, 1000.0, 0.5f, 8192 + 4096, 1024).front(), 7);
}

TEST (SpectrumPublisher, StreamsFallSilentAndAverageTheirChannels)
{
    SpectrumPublisher publisher;
    feedSine (publisher, 48000.0, 1000.0, 0.5f, 16384, 512);
    ASSERT_TRUE (publisher.hasSpectrum (1));

    // A period in which the stream got nothing publishes silence.
    publisher.markSilent (1);
    EXPECT_TRUE (publisher.advance (2048));
    EXPECT_FALSE (publisher.hasSpectrum (1));
    for (float level : publisher.spectrum (1))
        ASSERT_EQ (level, kSilentLevel);

    // Opposite channels cancel in the mean; the old signal is gone from the ring.
    std::vector<float> left (2048), right (2048);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin (0.1f * static_cast<float> (i));
        right[i] = -left[i];
    }
    const float* channels[] = {left.data(), right.data()};
    publisher.push (0, channels, 2, 2048);
    EXPECT_TRUE (publisher.advance (2048));
    EXPECT_TRUE (publisher.hasSpectrum (0));
    for (float level : publisher.spectrum (0))
        ASSERT_EQ (level, kSilentLevel);

    // Calls with nothing to do change nothing.
    publisher.push (-1, channels, 2, 10);
    publisher.push (3, channels, 2, 10);
    publisher.push (0, nullptr, 2, 10);
    publisher.push (0, channels, 0, 10);
    publisher.markSilent (7);
    EXPECT_FALSE (publisher.advance (0));
    EXPECT_FALSE (publisher.advance (-100));
}
