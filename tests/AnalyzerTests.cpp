// The display spectra: a full-scale sine at a bin centre reads 0 dB, silence and the fall floors,
// the fall rates, freeze, levels by range (maximum or spline), the queue's limits and the mono mix.
#include "dsp/SpectrumAnalyzer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

using kelto::dsp::SpectrumAnalyzer;

namespace
{
constexpr double kRate = 48000.0;

class Analyzer : public testing::Test
{
protected:
    Analyzer() { analyzer.setSampleRate (kRate); }

    void push (int source, const std::vector<float>& samples)
    {
        const float* channels[] = { samples.data() };
        analyzer.pushSamples (source, channels, 1, static_cast<int> (samples.size()));
    }

    static std::vector<float> sine (double frequency, int n, float amplitude = 1.0f)
    {
        std::vector<float> samples (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t> (i)] =
                amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / kRate));
        return samples;
    }

    double binFrequency (int bin) const { return bin * kRate / analyzer.getSize(); }

    SpectrumAnalyzer analyzer;
};
} // namespace

TEST_F (Analyzer, FullScaleSineAtABinCentreReadsZeroDecibels)
{
    const int bin = 200;
    push (0, sine (binFrequency (bin), 8192));
    analyzer.update (0, 0.02);
    EXPECT_NEAR (analyzer.getDisplay (0)[bin], 0.0f, 0.1f);
    EXPECT_TRUE (analyzer.hasSignal (0));
    EXPECT_FALSE (analyzer.hasSignal (1));
}

TEST_F (Analyzer, SilenceReadsTheNoiseFloorThenFallsToTheDisplayFloor)
{
    // Frames of silence hold the falling display at the transform's floor...
    for (int tick = 0; tick < 10; ++tick)
    {
        push (1, std::vector<float> (2048, 0.0f));
        analyzer.update (1, tick < 9 ? 0.5 : 0.0);
    }
    EXPECT_NEAR (analyzer.getDisplay (1)[100], -180.0f, 0.01f);
    EXPECT_FALSE (analyzer.hasSignal (1));

    // ...and without frames it falls to the display's floor.
    for (int tick = 0; tick < 20; ++tick)
        analyzer.update (1, 0.5);
    EXPECT_EQ (analyzer.getDisplay (1)[100], -200.0f);
}

TEST_F (Analyzer, DisplayFallsAtTheSpeedsRate)
{
    struct Case
    {
        int speed;
        float dbPerSecond;
    };
    for (const auto& c : { Case { 2, 24.0f }, Case { 4, 120.0f }, Case { 0, 6.0f } })
    {
        SpectrumAnalyzer fresh;
        fresh.setSampleRate (kRate);
        fresh.decayDbPerSecond = SpectrumAnalyzer::decayForSpeed (c.speed);
        const auto tone = sine (binFrequency (100), 8192);
        const float* channels[] = { tone.data() };
        fresh.pushSamples (0, channels, 1, 8192);
        fresh.update (0, 0.0);
        const float start = fresh.getDisplay (0)[100];

        fresh.update (0, 0.25); // no new samples: no frame
        EXPECT_NEAR (fresh.getDisplay (0)[100], start - 0.25f * c.dbPerSecond, 1.0e-3f) << c.speed;
    }
}

TEST_F (Analyzer, FreezeKeepsTheDisplayWhileConsumingSamples)
{
    push (0, sine (binFrequency (64), 8192));
    analyzer.update (0, 0.0);
    const auto before = analyzer.getDisplay (0);

    analyzer.frozen = true;
    push (0, std::vector<float> (8192, 0.0f));
    analyzer.update (0, 0.5);
    EXPECT_EQ (analyzer.getDisplay (0), before);

    // The queue was emptied: after unfreezing only new samples count.
    analyzer.frozen = false;
    analyzer.update (0, 0.1);
    EXPECT_NEAR (analyzer.getDisplay (0)[64], before[64] - 2.4f, 1.0e-3f);
}

// Frozen with the editor open, the samples since the last frame kept counting in an int: after
// about 12 hours at 48 kHz it overflowed, and then no frame was made for as long again.
TEST_F (Analyzer, FrozenSampleCounterCannotOverflow)
{
    const int hop = analyzer.getSize() / 4;
    analyzer.frozen = true;
    for (int tick = 0; tick < 4; ++tick)
    {
        push (0, std::vector<float> (65535, 0.25f));
        analyzer.update (0, 0.033);
    }
    EXPECT_LE (analyzer.samplesSinceFrame (0), hop);

    // The first sample after unfreezing makes a frame.
    analyzer.frozen = false;
    push (0, { 0.25f });
    analyzer.update (0, 0.0);
    EXPECT_TRUE (analyzer.hasSignal (0));
    EXPECT_EQ (analyzer.samplesSinceFrame (0), 0);
}

TEST_F (Analyzer, LevelAtIsTheMaximumOrASplineValue)
{
    push (0, sine (binFrequency (300), 8192, 0.5f));
    analyzer.update (0, 0.0);
    const auto& display = analyzer.getDisplay (0);

    // Many bins: their maximum.
    EXPECT_FLOAT_EQ (analyzer.levelAt (0, binFrequency (250), binFrequency (350)), display[300]);
    // Narrower than a bin, centred on a bin: the spline passes through it.
    EXPECT_NEAR (analyzer.levelAt (0, binFrequency (300) - 1.0, binFrequency (300) + 1.0), display[300], 1.0e-3f);
    // Halfway between two bins: Catmull-Rom at t = 0.5.
    const double mid = 0.5 * (binFrequency (300) + binFrequency (301));
    const float expected = 0.5f * (display[300] + display[301]) - 0.0625f * (display[299] - display[300] - display[301] + display[302]);
    EXPECT_NEAR (analyzer.levelAt (0, mid - 0.5, mid + 0.5), expected, 1.0e-3f);
    // Beyond the spectrum: the last bin.
    EXPECT_EQ (analyzer.levelAt (0, 30000.0, 40000.0), display.back());
}

TEST_F (Analyzer, OppositeChannelsMixToSilence)
{
    std::vector<float> plus (8192, 1.0f), minus (8192, -1.0f);
    const float* channels[] = { plus.data(), minus.data() };
    analyzer.pushSamples (2, channels, 2, 8192);
    analyzer.update (2, 0.0);
    EXPECT_FALSE (analyzer.hasSignal (2));
    EXPECT_EQ (analyzer.getDisplay (2)[0], -120.0f); // nothing rose above the cleared display
}

TEST_F (Analyzer, FullQueueDropsWhatDoesNotFit)
{
    // 70000 samples into a queue that holds 65535: the last ones are dropped, nothing is
    // overwritten and the reader catches up in one tick.
    push (0, std::vector<float> (70000, 0.25f));
    push (0, std::vector<float> (100, 0.25f));
    analyzer.update (0, 0.0);
    EXPECT_TRUE (analyzer.hasSignal (0));
    push (0, std::vector<float> (10, 0.0f));
    analyzer.update (0, 0.0);
}

// A window of zeros skips its transform, so the count of zeros must see every sample that is not
// zero, however the ends of the queue and of the ring split the samples that brought the window.
TEST_F (Analyzer, OneSampleThatIsNotZeroIsSeenWhereverTheQueueAndTheRingWrap)
{
    const int size = analyzer.getSize();
    const int queueSize = SpectrumAnalyzer::kQueueSize;
    struct Case
    {
        const char* name;
        int lead;    // zeros taken before the window, which place the queue's and the ring's ends
        int impulse; // where in the window's samples the one that is not zero lies
    };
    const Case cases[] = {
        { "the last sample before both ends", queueSize - size / 2, size / 2 - 1 },
        { "the first sample after both ends", queueSize - size / 2, size / 2 },
        { "well before both ends", queueSize - size / 2, size / 4 },
        { "just before the ring's end alone", 100, size - 101 },
        { "just after the ring's end alone", 100, size - 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumAnalyzer fresh;
        fresh.setSampleRate (kRate);
        const auto pushTo = [&fresh] (const std::vector<float>& samples, double elapsedSeconds)
        {
            const float* channels[] = { samples.data() };
            fresh.pushSamples (0, channels, 1, static_cast<int> (samples.size()));
            fresh.update (0, elapsedSeconds);
        };
        // Long enough a tick for the cleared display to fall to the floor, below the silent level.
        pushTo (std::vector<float> (static_cast<size_t> (c.lead), 0.0f), 10.0);
        std::vector<float> window (static_cast<size_t> (size), 0.0f);
        window[static_cast<size_t> (c.impulse)] = 1.0f;
        pushTo (window, 0.0);

        const auto& display = fresh.getDisplay (0);
        EXPECT_GT (*std::max_element (display.begin(), display.end()), -170.0f) << "taken for silence";
    }
}

TEST_F (Analyzer, ResolutionRebuildsAndClears)
{
    struct Case
    {
        int resolution, size;
    };
    for (const auto& c : { Case { 0, 2048 }, Case { 1, 4096 }, Case { 2, 8192 }, Case { 3, 16384 } })
    {
        push (0, sine (1000.0, 20000));
        analyzer.update (0, 0.0);
        analyzer.setOrder (SpectrumAnalyzer::orderForResolution (c.resolution));
        EXPECT_EQ (analyzer.getSize(), c.size);
        EXPECT_EQ (analyzer.getDisplay (0).size(), static_cast<size_t> (c.size / 2));
        if (c.resolution != 2)
        {
            EXPECT_FALSE (analyzer.hasSignal (0));
        }
    }

    analyzer.setOrder (3);
    EXPECT_EQ (analyzer.getOrder(), 11);
    analyzer.setOrder (99);
    EXPECT_EQ (analyzer.getOrder(), 14);
}

TEST_F (Analyzer, NonFiniteInputDoesNotStickInTheDisplay)
{
    std::vector<float> bad (8192, std::numeric_limits<float>::quiet_NaN());
    push (0, bad);
    analyzer.update (0, 0.0);
    push (0, std::vector<float> (16384, 0.0f));
    for (int tick = 0; tick < 30; ++tick)
        analyzer.update (0, 0.5);
    for (float level : analyzer.getDisplay (0))
        ASSERT_TRUE (std::isfinite (level));
}
