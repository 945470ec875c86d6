// Checks the end of the engine's chunk: output gain ramp, automatic gain compensation, the mono tap,
// band solo, delta listening, polarity and the peak meters.
#include "DspTestSupport.h"
#include "dsp/EqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kelto::dsp
{
namespace
{
using test::bandOf;

// Feeds constants, tones and noise through the engine in host blocks and checks the samples, the
// mono tap and the display values that come out. Expected values come from plain arithmetic, from
// reference sections, or from a second engine set up to take another path to the same result. Some
// settings glide over several chunks, so tests that need the final value first run enough chunks
// to arrive there. The fixture's engine is not prepared in advance: a test that uses it calls
// prepare first with the channel count it needs.
constexpr double kFs = 48000.0;
// Tests that count chunks pass blocks of exactly this size, so that one call to process is one
// step of the ramps and meters.
constexpr int kChunk = EqEngine::kChunkSize;

class GainStaging : public ::testing::Test
{
protected:
    void prepare (int channels, double fs = kFs) { engine.prepare (fs, channels, 4 * fs, 16384); }

    // The same seed gives the same samples, which lets separate engines be fed alike. Left and
    // right take different seeds so that swapped or mixed channels show up.
    static std::vector<float> noise (int numSamples, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> x (static_cast<std::size_t> (numSamples));
        for (auto& v : x)
            v = dist (random);
        return x;
    }

    // Moves glides and meters on by a number of chunks and throws the output away. The buffers are
    // filled anew for each chunk because processing overwrites them. A mono engine gets no right
    // channel.
    void runChunks (int chunks, float value = 0.0f)
    {
        for (int c = 0; c < chunks; ++c)
        {
            std::vector<float> l (kChunk, value), r (kChunk, value);
            test::processBlocks (engine, l, engine.getNumChannels() > 1 ? &r : nullptr, kChunk);
        }
    }

    EqEngine engine;
};

struct RampCase
{
    double sampleRate;
    int chunks;
};

TEST_F (GainStaging, OutputGainGlidesThereInHalfTheSmoothingTime)
{
    // With 32-sample chunks, 19 chunks at 48 kHz are 608 samples or 12.7 ms, and 2 chunks at 4 kHz
    // are 64 samples or 16 ms. The ramp takes whole chunks, so the low rate overshoots the time by
    // more.
    for (const auto [fs, chunks] : {RampCase{48000.0, 19}, RampCase{4000.0, 2}})
    {
        SCOPED_TRACE (fs);
        EqEngine fresh;
        fresh.prepare (fs, 2, 4 * fs, 16384);
        GlobalSettings global;
        global.outGainDb = -6.0;
        fresh.setGlobal (global);

        for (int c = 1; c <= chunks; ++c)
        {
            std::vector<float> l (kChunk, 0.5f), r (kChunk, 0.5f);
            test::processBlocks (fresh, l, &r, kChunk);
            if (c < chunks)
            {
                // The limit lies just above the target of 0.501187, so arriving a chunk early
                // fails.
                EXPECT_GT (fresh.getOutputGain(), 0.5012) << c;
            }
            else
            {
                // Exact equality: the ramp has to land on the target, not merely come close to it.
                EXPECT_EQ (fresh.getOutputGain(), std::pow (10.0, -6.0 / 20.0));
                EXPECT_NEAR (fresh.getOutputGain(), 0.501187, 1e-6);
                // Only the last sample is checked, as the gain may still be moving within this
                // chunk.
                EXPECT_FLOAT_EQ (l.back(), static_cast<float> (0.5 * std::pow (10.0, -6.0 / 20.0)));
            }
        }
    }
}

TEST_F (GainStaging, AutoGainCompensatesTheMeanResponseWithinTwentyFourDecibels)
{
    prepare (2);
    GlobalSettings global;
    global.autoGain = true;
    engine.setGlobal (global);

    // Settings glide, so each check waits until they have arrived.
    auto check = [&] (const BandSettings& band, float expected, float tolerance)
    {
        engine.setBand (0, band);
        // Silence is enough to let the band settle, because the compensation follows from the
        // response of the settings and not from the signal.
        runChunks (engine.getSmoothingSteps());
        EXPECT_NEAR (engine.getDisplayAutoGainDb(), expected, tolerance);
    };
    // Both bells boost by 6 dB and differ only in Q. The narrow one hardly raises the mean
    // response and is compensated by less than 1 dB, while the wide one lifts nearly the whole
    // range and costs more than 5 dB.
    const auto narrow = bandOf (FilterType::bell, 1000.0, 6.0, 4.0);
    const auto wide = bandOf (FilterType::bell, 1000.0, 6.0, 0.025);
    check (narrow, static_cast<float> (-meanResponseDb (test::settledDesign (narrow, kFs), kFs)), 1e-5f);
    EXPECT_GT (engine.getDisplayAutoGainDb(), -1.0f);
    check (wide, static_cast<float> (-meanResponseDb (test::settledDesign (wide, kFs), kFs)), 1e-5f);
    EXPECT_LT (engine.getDisplayAutoGainDb(), -5.0f);

    // Bands adding up to a mean of +48 dB (or -48 dB) are compensated by 24 dB only.
    for (const double gain : {12.0, -12.0})
    {
        // A shelf at 10 Hz lifts or lowers practically everything above it, so the four bands add
        // up to nearly 4 * 12 = 48 dB throughout. Band 0 replaces the bell left by the checks
        // above.
        for (int b = 0; b < 4; ++b)
            engine.setBand (b, bandOf (FilterType::highShelf, 10.0, gain, 0.7));
        runChunks (engine.getSmoothingSteps());
        // The limit is hit exactly, hence equality and not a tolerance.
        EXPECT_EQ (engine.getDisplayAutoGainDb(), gain > 0.0 ? -24.0f : 24.0f);
    }

    global.autoGain = false;
    engine.setGlobal (global);
    // Switching the compensation off shows within one chunk, even though the four shelves are
    // still set.
    runChunks (1);
    EXPECT_EQ (engine.getDisplayAutoGainDb(), 0.0f);
}

TEST_F (GainStaging, AutoGainIgnoresDynamicGain)
{
    prepare (2);
    GlobalSettings global;
    global.autoGain = true;
    engine.setGlobal (global);
    auto band = bandOf (FilterType::bell, 1000.0, 6.0, 0.5);
    band.dynamic = true;
    band.dynamicRange = -12.0;
    band.autoThreshold = false;
    band.threshold = -40.0;
    engine.setBand (0, band);
    // The reference value is read after a silent chunk, before the tone sets the dynamic gain
    // moving.
    runChunks (1);
    const float compensation = engine.getDisplayAutoGainDb();

    // 9600 samples are 0.2 s. A peak of 0.8 is about -1.9 dB, far over the -40 dB threshold, so
    // the band has both the level and the time to turn down.
    auto left = test::makeSine (1000.0, kFs, 9600, 0.8);
    auto right = left;
    test::processBlocks (engine, left, &right, 512);
    // Shows that the dynamic gain really moved. Otherwise the unchanged compensation below would
    // prove nothing.
    EXPECT_LT (engine.getDisplayDynamicGainDb (0), -6.0f);
    EXPECT_EQ (engine.getDisplayAutoGainDb(), compensation);
}

TEST_F (GainStaging, MonoTapCarriesTheEqualisedSignalBeforeListenModes)
{
    const auto band = bandOf (FilterType::bell, 2000.0, 9.0, 1.0);
    const auto leftIn = noise (1024, 1);
    const auto rightIn = noise (1024, 2);

    prepare (2);
    engine.setBand (0, band);
    auto left = leftIn, right = rightIn;
    test::processBlocks (engine, left, &right, 256);

    // Same band and input as the engine above, but with delta and inverted polarity. The first
    // engine's output thus serves as the equalised signal from which both the tap and the
    // listening output are predicted.
    EqEngine listening;
    listening.prepare (kFs, 2, 4 * kFs, 16384);
    listening.setBand (0, band);
    GlobalSettings global;
    global.delta = true;
    global.invertPolarity = true;
    listening.setGlobal (global);
    auto l = leftIn, r = rightIn;
    std::vector<float> tap (l.size());
    test::processBlocks (listening, l, &r, 256, tap.data());

    for (std::size_t i = 0; i < tap.size(); ++i)
    {
        // Neither delta nor the inversion may reach the tap. The tolerance is there because left
        // and right were already rounded to float before being averaged here.
        ASSERT_NEAR (tap[i], 0.5f * (left[i] + right[i]), 1e-6f) << i;
        // Delta is the equalised signal minus the input, and the polarity then turns the sign of
        // that difference.
        ASSERT_NEAR (l[i], -(left[i] - leftIn[i]), 1e-6f) << i;
    }

    // A mono engine taps its one channel.
    EqEngine mono;
    mono.prepare (kFs, 1, 4 * kFs, 16384);
    mono.setBand (0, band);
    auto m = leftIn;
    test::processBlocks (mono, m, nullptr, 256, tap.data());
    // With one channel there is no averaging, so tap and output are the same floats.
    EXPECT_EQ (tap, m);
}

// With no band to run, a chunk takes the host's samples straight through the output gain; an engine
// whose one band is a 0 dB bell (no section) runs the whole frame path instead, and must agree bit for bit.
TEST_F (GainStaging, AnEngineWithoutBandsScalesAsTheFramePathDoes)
{
    struct Case
    {
        int engineChannels, hostChannels, blockSize;
        double outGainDb;
        bool invert;
    };
    // The cases mix engine and host channel counts both ways. Blocks of 100, 7 and 33 samples are
    // no multiple of 32, so partly filled chunks are covered along with whole ones.
    for (const auto& c : {Case{2, 2, 100, -3.7, true}, Case{2, 2, 7, 0.0, false}, Case{2, 1, 64, 2.5, false},
                          Case{1, 2, 33, -1.0, true}, Case{1, 1, 512, 0.0, true}})
    {
        SCOPED_TRACE (::testing::Message() << c.engineChannels << " engine, " << c.hostChannels << " host channels, "
                                            << c.blockSize << "-sample blocks, " << c.outGainDb << " dB");
        EqEngine scaling, framing;
        GlobalSettings global;
        global.outGainDb = c.outGainDb;
        global.invertPolarity = c.invert;
        for (auto* e : {&scaling, &framing})
        {
            e->prepare (kFs, c.engineChannels, 4 * kFs, 16384);
            e->setGlobal (global); // glides there over the first chunks
        }
        framing.setBand (0, bandOf (FilterType::bell, 1000.0, 0.0, 1.0));

        const auto leftIn = noise (3000, 3);
        const auto rightIn = noise (3000, 4);
        auto l1 = leftIn, r1 = rightIn, l2 = leftIn, r2 = rightIn;
        // For a mono host the right buffers are not passed on, so r1 and r2 keep the same noise
        // and still compare equal below.
        const bool stereoHost = c.hostChannels > 1;
        std::vector<float> tap1 (l1.size()), tap2 (l1.size());
        test::processBlocks (scaling, l1, stereoHost ? &r1 : nullptr, c.blockSize, tap1.data());
        test::processBlocks (framing, l2, stereoHost ? &r2 : nullptr, c.blockSize, tap2.data());

        EXPECT_EQ (l1, l2);
        EXPECT_EQ (r1, r2);
        EXPECT_EQ (tap1, tap2);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (scaling.getDisplayOutPeakDb (channel), framing.getDisplayOutPeakDb (channel)) << channel;
            EXPECT_EQ (scaling.getDisplayInPeakDb (channel), framing.getDisplayInPeakDb (channel)) << channel;
        }
    }
}

// While every band only filters and nothing moves, runs of chunks are filtered at once; chunk by chunk the
// same samples, taps and meters come out, across a setting's glide that interrupts the runs.
TEST_F (GainStaging, FilteringRunsOfChunksAtOnceChangesNoSample)
{
    // A block of 1000 samples has room for 31 whole chunks and 8 samples more, so there are long
    // runs to filter at once. One of 61 holds a single whole chunk and 29 samples.
    for (const int blockSize : { 1000, 61 })
    {
        SCOPED_TRACE (blockSize);
        EqEngine runs, chunks;
        chunks.useSteadyRuns (false);
        for (auto* e : { &runs, &chunks })
        {
            e->prepare (kFs, 2, 4 * kFs, 16384);
            for (int b = 0; b < 8; ++b)
                e->setBand (b, bandOf (FilterType::bell, 60.0 * std::pow (200.0, b / 7.0), b % 2 == 0 ? 4.0 : -3.0, 1.2));
        }
        auto l1 = noise (6000, 21), r1 = noise (6000, 22);
        auto l2 = l1, r2 = r1;
        std::vector<float> tap1 (l1.size()), tap2 (l1.size());
        for (int start = 0; start < 6000; start += blockSize)
        {
            // True for exactly one block, whatever the size: the one starting at 3000 for blocks
            // of 1000, and the one at 50 * 61 = 3050 for blocks of 61. Both engines get the change
            // before the same sample.
            if (start >= 3000 && start < 3000 + blockSize)
                for (auto* e : { &runs, &chunks })
                    e->setBand (3, bandOf (FilterType::bell, 700.0, -6.0, 2.0));
            const int n = std::min (blockSize, 6000 - start);
            float* a[] = { l1.data() + start, r1.data() + start };
            float* b[] = { l2.data() + start, r2.data() + start };
            runs.process (a, 2, n, nullptr, 0, nullptr, tap1.data() + start);
            chunks.process (b, 2, n, nullptr, 0, nullptr, tap2.data() + start);
            // Checked after each block, since a wrong peak could have decayed or been overtaken by
            // the end.
            ASSERT_EQ (runs.getDisplayOutPeakDb (1), chunks.getDisplayOutPeakDb (1)) << start;
        }
        EXPECT_EQ (l1, l2);
        EXPECT_EQ (r1, r2);
        EXPECT_EQ (tap1, tap2);
        EXPECT_EQ (runs.getDisplayInPeakDb (0), chunks.getDisplayInPeakDb (0));
    }
}

TEST_F (GainStaging, SoloedBandsAreHeardAsTheSumOfTheirSlices)
{
    prepare (2);
    auto bell = bandOf (FilterType::bell, 500.0, 6.0, 2.0);
    // A band on the left channel only, so the two outputs must differ: the left hears both slices,
    // the right just the bell's.
    auto highCutLeft = bandOf (FilterType::highCut, 5000.0, 0.0, 3.0, 3, ChannelMode::left);
    bell.solo = true;
    highCutLeft.solo = true;
    engine.setBand (0, bell);
    engine.setBand (1, bandOf (FilterType::bell, 3000.0, 12.0, 1.0)); // not soloed: not heard
    engine.setBand (2, highCutLeft);

    const auto leftIn = noise (2048, 3);
    const auto rightIn = noise (2048, 4);
    auto left = leftIn, right = rightIn;
    test::processBlocks (engine, left, &right, 512);

    // The slice is designed with a gain of 0.0, so the bell's 6 dB plays no part in what solo lets
    // through.
    auto slice = [] (const BandSettings& b)
    {
        FilterSpec spec{static_cast<FilterType> (b.type), b.frequency, 0.0, b.q, b.slope};
        return test::ReferenceSection{designListenFilter (spec, kFs, 0.2, 40.0).sections[0]};
    };
    // Left and right need a section each, because a section keeps the delay state of the one
    // signal it filters.
    auto bellLeft = slice (bell), bellRight = slice (bell), lowPassLeft = slice (highCutLeft);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const double expectedLeft = bellLeft.tick (leftIn[i]) + lowPassLeft.tick (leftIn[i]);
        const double expectedRight = bellRight.tick (rightIn[i]);
        ASSERT_NEAR (left[i], expectedLeft, 1e-6) << i;
        ASSERT_NEAR (right[i], expectedRight, 1e-6) << i;
    }
}

TEST_F (GainStaging, SoloOfASideBandOnAMonoEngineIsTheMonoSlice)
{
    prepare (1);
    // A mono signal has no side component, yet soloing this band must not give silence: the slice
    // is taken from the one channel as it is.
    auto side = bandOf (FilterType::bandPass, 800.0, 0.0, 1.5, 3, ChannelMode::side);
    side.solo = true;
    engine.setBand (0, side);
    const auto input = noise (1024, 5);
    auto mono = input;
    test::processBlocks (engine, mono, nullptr, 256);

    test::ReferenceSection bandPass{
        designListenFilter ({FilterType::bandPass, 800.0, 0.0, 1.5, 3}, kFs, 0.2, 40.0).sections[0]};
    for (std::size_t i = 0; i < mono.size(); ++i)
        ASSERT_NEAR (mono[i], bandPass.tick (input[i]), 1e-6) << i;
}

TEST_F (GainStaging, DeltaOfAFlatEqualiserIsSilenceAndFollowsPolarity)
{
    prepare (2);
    engine.setBand (0, bandOf (FilterType::bell, 1000.0, 0.0, 1.0));
    engine.setBand (5, bandOf (FilterType::tilt, 300.0, 0.0, 0.7, 3, ChannelMode::mid));
    GlobalSettings global;
    global.delta = true;
    engine.setGlobal (global);
    auto left = noise (1024, 6), right = noise (1024, 7);
    test::processBlocks (engine, left, &right, 256);
    // Demands exact zeros. A flat band that still sent the signal through arithmetic, such as mid
    // and side and back, could leave rounding residue here.
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f) << i;

    // With a band that does something, inverting the polarity inverts the delta signal exactly.
    auto run = [&] (bool invert)
    {
        // A new engine for each call, with the same noise seeds, so the two runs differ in
        // polarity alone.
        EqEngine e;
        e.prepare (kFs, 2, 4 * kFs, 16384);
        e.setBand (0, bandOf (FilterType::lowShelf, 400.0, -8.0, 0.7));
        GlobalSettings g;
        g.delta = true;
        g.invertPolarity = invert;
        e.setGlobal (g);
        auto l = noise (1024, 8), r = noise (1024, 9);
        test::processBlocks (e, l, &r, 256);
        return l;
    };
    const auto upright = run (false);
    const auto inverted = run (true);
    // Changing the sign of a float loses no bits, so no tolerance is needed.
    for (std::size_t i = 0; i < upright.size(); ++i)
        ASSERT_EQ (inverted[i], -upright[i]) << i;
}

TEST_F (GainStaging, MetersRiseAtOnceAndFallAboutTwentyNineDecibelsPerSecond)
{
    prepare (2);
    std::vector<float> l (kChunk, 0.0f), r (kChunk, 0.0f);
    // Single peaks at different places and of different sign: the meter has to search the whole
    // chunk and take magnitudes. The 0.5 on the right reads about -6.02 dB.
    l[5] = 1.0f;
    r[7] = -0.5f;
    test::processBlocks (engine, l, &r, kChunk);
    EXPECT_FLOAT_EQ (engine.getDisplayOutPeakDb (0), 0.0f);
    EXPECT_FLOAT_EQ (engine.getDisplayInPeakDb (1), static_cast<float> (20.0 * std::log10 (0.5)));

    runChunks (1);
    EXPECT_NEAR (engine.getDisplayOutPeakDb (0), -0.0193, 0.0005); // one 32-sample chunk

    // Together with the silent chunk above this makes 1500 chunks of 32 samples, or 48000. The
    // fall of 0.0193 dB per chunk adds up to 1500 * 0.0193 = 28.95 dB.
    runChunks (1500 - 1); // one second in all
    EXPECT_NEAR (engine.getDisplayOutPeakDb (0), -28.95, 0.05);
    EXPECT_NEAR (engine.getDisplayInPeakDb (0), -28.95, 0.05);

    engine.reset();
    // Reset drops the meter to its lowest reading at once instead of letting it fall.
    EXPECT_FLOAT_EQ (engine.getDisplayOutPeakDb (0), -240.0f);
}
} // namespace
} // namespace kelto::dsp
