// Checks the dynamic band detector: what it listens to, the envelope and its time limits, the automatic
// threshold, the gain law and its display values, and how the engine redesigns and resets dynamic bands.
#include "dsp/BandDynamics.h"
#include "DspTestSupport.h"
#include "dsp/EqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kelto::dsp
{
namespace
{
constexpr double kFs = 48000.0;
constexpr int kChunk = 32;
const double kChunkSeconds = kChunk / kFs;

/** A Tilt band has no detector filter, so the measured level is exactly the source's peak. */
BandSettings unfilteredDynamicBand()
{
    auto s = test::bandOf (FilterType::tilt, 1000.0, 0.0, 1.0);
    s.dynamic = true;
    s.dynamicRange = -6.0;
    s.autoThreshold = false;
    s.threshold = -30.0;
    s.attackMs = 10.0;
    s.releaseMs = 120.0;
    return s;
}

class BandDynamicsTest : public ::testing::Test
{
protected:
    void SetUp() override { dynamics.prepare (kFs); }

    /** Constant left and right values (a DC source) for whole chunks. */
    void feed (double left, double right, int chunks, int numChannels = 2)
    {
        for (int i = 0; i < kChunk; ++i)
        {
            source[2 * i] = left;
            source[2 * i + 1] = numChannels > 1 ? right : 0.0;
        }
        for (int c = 0; c < chunks; ++c)
            dynamics.run (settings, source, kChunk, numChannels, scratch, bestChunkKernels());
    }

    /** Envelope after one chunk from silence at the given level and time constant. */
    static double envelopeAfterOneChunk (double levelDb, double seconds)
    {
        return BandDynamics::kSilentDb +
               (levelDb - BandDynamics::kSilentDb) * (1.0 - std::exp (-kChunkSeconds / seconds));
    }

    BandDynamics dynamics;
    BandSettings settings = unfilteredDynamicBand();
    alignas (16) double source[2 * kChunk]{};
    alignas (16) double scratch[2 * kChunk]{};
};

struct DetectorCase
{
    ChannelMode mode;
    int numChannels;
    double expectedPeak; // for a left input of 0.5 and a right input of 0.1
};

TEST_F (BandDynamicsTest, DetectorListensWhereTheBandActs)
{
    const DetectorCase cases[] = {
        {ChannelMode::stereo, 2, 0.5}, {ChannelMode::left, 2, 0.5}, {ChannelMode::right, 2, 0.1},
        {ChannelMode::mid, 2, 0.3},    {ChannelMode::side, 2, 0.2}, {ChannelMode::stereo, 1, 0.5},
        {ChannelMode::right, 1, 0.5},  {ChannelMode::mid, 1, 0.5},  {ChannelMode::side, 1, 0.0},
    };
    settings.attackMs = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (static_cast<int> (c.mode)) + ", channels " +
                      std::to_string (c.numChannels));
        dynamics.reset();
        settings.channel = static_cast<std::uint8_t> (c.mode);
        feed (0.5, 0.1, 1, c.numChannels);
        // A silent detector reads the 1e-12 floor: -240 dB.
        const double levelDb = 20.0 * std::log10 (std::max (c.expectedPeak, 1e-12));
        const double expected = levelDb > BandDynamics::kSilentDb ? envelopeAfterOneChunk (levelDb, 0.0001)
                                                                  : envelopeAfterOneChunk (levelDb, 0.12);
        EXPECT_NEAR (dynamics.envelope(), expected, 1e-9);
    }
}

TEST_F (BandDynamicsTest, AttackAndReleaseHaveFloors)
{
    settings.attackMs = 0.0;
    feed (0.5, 0.5, 1);
    const double levelDb = 20.0 * std::log10 (0.5);
    EXPECT_NEAR (dynamics.envelope(), envelopeAfterOneChunk (levelDb, 0.0001), 1e-9);

    settings.releaseMs = 0.0;
    feed (0.5, 0.5, 400); // settle on the level
    const double settled = dynamics.envelope();
    feed (0.05, 0.05, 1);
    const double quieterDb = 20.0 * std::log10 (0.05);
    EXPECT_NEAR (dynamics.envelope(), quieterDb + (settled - quieterDb) * std::exp (-kChunkSeconds / 0.001),
                 1e-9);
}

TEST_F (BandDynamicsTest, GainFollowsTheOvershootAndSaturatesAtTheRange)
{
    // A level 3 dB over a fixed threshold with a -6 dB range: -6 tanh(0.5).
    const double level = std::pow (10.0, -27.0 / 20.0);
    feed (level, level, 2000);
    EXPECT_NEAR (dynamics.gainDb(), -6.0 * std::tanh (0.5), 1e-6); // -2.77 dB
    EXPECT_FLOAT_EQ (dynamics.displayGainDb(), static_cast<float> (dynamics.gainDb()));
    EXPECT_NEAR (dynamics.displayOverDb(), 3.0, 1e-5);

    // Far over the threshold the gain approaches the range, and a positive range raises the band.
    settings.dynamicRange = 6.0;
    feed (1.0, 1.0, 2000);
    EXPECT_GT (dynamics.gainDb(), 5.99);
    EXPECT_LE (dynamics.gainDb(), 6.0);
    EXPECT_FLOAT_EQ (dynamics.displayOverDb(), 30.0f);

    // Below the threshold there is no gain, and the over-threshold display stops at -60 dB.
    feed (1e-6, 1e-6, 4000);
    EXPECT_EQ (dynamics.gainDb(), 0.0);
    EXPECT_FLOAT_EQ (dynamics.displayOverDb(), -60.0f);
}

TEST_F (BandDynamicsTest, NoRangeMeansNoGain)
{
    for (const double range : {0.0, 0.001, -0.001})
    {
        settings.dynamicRange = range;
        feed (1.0, 1.0, 200);
        EXPECT_EQ (dynamics.gainDb(), 0.0) << range;
        EXPECT_GT (dynamics.displayOverDb(), 20.0f);
    }
}

TEST_F (BandDynamicsTest, AutomaticThresholdSitsThreeDecibelsAboveASteadySignal)
{
    settings.autoThreshold = true;
    const double steady = 0.25;
    feed (steady, steady, static_cast<int> (15.0 / kChunkSeconds));
    EXPECT_NEAR (dynamics.autoThresholdAverage(), 20.0 * std::log10 (steady), 0.01);
    EXPECT_EQ (dynamics.gainDb(), 0.0);

    // 2 dB louder stays under the threshold; 6 dB louder acts.
    feed (steady * std::pow (10.0, 2.0 / 20.0), 0.0, 20);
    EXPECT_EQ (dynamics.gainDb(), 0.0);
    feed (steady * 2.0, 0.0, 40);
    EXPECT_LT (dynamics.gainDb(), -1.0);
}

TEST_F (BandDynamicsTest, AutomaticThresholdHoldsInNearSilence)
{
    settings.autoThreshold = true;
    feed (0.25, 0.25, static_cast<int> (5.0 / kChunkSeconds));
    feed (0.0, 0.0, static_cast<int> (1.0 / kChunkSeconds));
    ASSERT_LT (dynamics.envelope(), -90.0);
    const double held = dynamics.autoThresholdAverage();
    EXPECT_GT (held, -60.0);
    feed (0.0, 0.0, static_cast<int> (5.0 / kChunkSeconds));
    EXPECT_EQ (dynamics.autoThresholdAverage(), held);
}

TEST_F (BandDynamicsTest, ResetsReturnToSilence)
{
    feed (1.0, 1.0, 100);
    ASSERT_LT (dynamics.gainDb(), -5.0);

    dynamics.disable();
    EXPECT_EQ (dynamics.gainDb(), 0.0);
    EXPECT_EQ (dynamics.displayGainDb(), 0.0f);
    EXPECT_EQ (dynamics.displayOverDb(), -60.0f);

    feed (1.0, 1.0, 100);
    dynamics.reset();
    EXPECT_EQ (dynamics.envelope(), BandDynamics::kSilentDb);
    EXPECT_EQ (dynamics.autoThresholdAverage(), BandDynamics::kSilentDb);
    EXPECT_EQ (dynamics.gainDb(), 0.0);
    EXPECT_EQ (dynamics.displayOverDb(), -60.0f);
}

TEST_F (BandDynamicsTest, BellDetectorHearsOnlyItsRegion)
{
    settings = unfilteredDynamicBand();
    settings.type = static_cast<std::uint8_t> (FilterType::bell);
    settings.attackMs = 0.0;
    settings.q = 50.0; // listened to at Q 12, the detector's limit

    auto levelOfTone = [&] (double frequency)
    {
        dynamics.reset();
        // Long enough for the release to forget the start-up transient.
        const int chunks = 2000;
        const auto tone = test::makeSine (frequency, kFs, chunks * kChunk, 0.5);
        for (int c = 0; c < chunks; ++c)
        {
            for (int i = 0; i < kChunk; ++i)
                source[2 * i] = source[2 * i + 1] = tone[static_cast<std::size_t> (c * kChunk + i)];
            dynamics.run (settings, source, kChunk, 2, scratch, bestChunkKernels());
        }
        return dynamics.envelope();
    };
    EXPECT_NEAR (levelOfTone (1000.0), 20.0 * std::log10 (0.5), 0.1);
    const auto listen = designListenFilter ({FilterType::bell, 1000.0, 0.0, 12.0, 3}, kFs, 0.3, 12.0);
    EXPECT_NEAR (levelOfTone (1500.0), 20.0 * std::log10 (0.5) + responseDb (listen, 1500.0, kFs), 0.3);
}

//==============================================================================
TEST (DynamicBand, ExternalSidechainDrivesTheBandAndMeasuresSilenceWhenMissing)
{
    EqEngine engine;
    engine.prepare (kFs, 2, 4 * kFs, 16384);
    auto band = unfilteredDynamicBand();
    band.externalSidechain = true;
    engine.setBand (0, band);

    auto left = test::makeSine (1000.0, kFs, 9600, 0.8);
    auto right = left;
    test::processBlocks (engine, left, &right, 512);
    EXPECT_EQ (engine.getDisplayDynamicGainDb (0), 0.0f);
    EXPECT_EQ (engine.getDisplayOverThresholdDb (0), -60.0f);

    const auto sidechain = test::makeSine (300.0, kFs, 9600, 0.8);
    test::processBlocks (engine, left, &right, 512, nullptr, &sidechain);
    EXPECT_LT (engine.getDisplayDynamicGainDb (0), -5.0f);
}

TEST (DynamicBand, SmallGainMovesDoNotRedesignTheBand)
{
    // A slow attack makes the gain creep by less than 0.005 dB per chunk, so the band is redesigned only
    // when the creep since its last design adds up to more than that.
    EqEngine engine;
    engine.prepare (kFs, 2, 4 * kFs, 16384);
    auto band = test::bandOf (FilterType::bell, 1000.0, 3.0, 1.0);
    band.dynamic = true;
    band.dynamicRange = -12.0;
    band.autoThreshold = false;
    band.threshold = -119.0;
    band.attackMs = 20000.0;
    engine.setBand (0, band);

    std::vector<float> left (kChunk), right (kChunk);
    test::processBlocks (engine, left, &right, kChunk);
    float designedAt = engine.getDisplayDynamicGainDb (0);
    int redesigns = 0;
    for (int c = 0; c < 3000; ++c)
    {
        left = test::makeSine (1000.0, kFs, kChunk, 0.5);
        right = left;
        const BiquadCascade before = engine.getBandCascade (0);
        test::processBlocks (engine, left, &right, kChunk);
        const float gain = engine.getDisplayDynamicGainDb (0);
        const bool redesigned = engine.getBandCascade (0).sections[0] != before.sections[0];
        const float moved = std::abs (gain - designedAt);
        if (std::abs (moved - 0.005f) > 1e-5f) // the display is a float; leave the borderline to rounding
        {
            ASSERT_EQ (redesigned, moved > 0.005f) << "chunk " << c;
        }
        if (redesigned)
        {
            designedAt = gain;
            ++redesigns;
        }
    }
    EXPECT_GT (redesigns, 10);
    EXPECT_LT (engine.getDisplayDynamicGainDb (0), -1.0f);
}

TEST (DynamicBand, SwitchingDynamicsOffRestoresTheStaticBand)
{
    EqEngine engine;
    engine.prepare (kFs, 2, 4 * kFs, 16384);
    auto band = unfilteredDynamicBand();
    band.type = static_cast<std::uint8_t> (FilterType::bell);
    band.gain = 4.0;
    engine.setBand (0, band);
    auto left = test::makeSine (1000.0, kFs, 4800, 0.8);
    auto right = left;
    test::processBlocks (engine, left, &right, 512);
    ASSERT_LT (engine.getDisplayDynamicGainDb (0), -3.0f);

    band.dynamic = false;
    engine.setBand (0, band);
    EXPECT_EQ (engine.getDisplayDynamicGainDb (0), 0.0f);
    EXPECT_EQ (engine.getDisplayOverThresholdDb (0), -60.0f);
    test::processBlocks (engine, left, &right, 512);
    const auto expected = test::settledDesign (band, kFs);
    EXPECT_EQ (engine.getBandCascade (0).sections[0], expected.sections[0]);
}
} // namespace
} // namespace kelto::dsp
