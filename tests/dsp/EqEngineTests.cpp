// Checks the band chain: measured responses against the designs, smoothing and per-sample ramps, shape
// changes, channel placement with its mid/side encoding, chunking, gain scale, zipper noise and denormals.
#include "DspTestSupport.h"
#include "dsp/EqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace kelto::dsp
{
namespace
{
using test::bandOf;
using test::settledDesign;

// Drives an engine through its public calls and reads back both the audio and the filter data it
// holds. Settings go in through setBand or setGlobal, and the cascade and section data are checked
// after a following process call, since smoothing advances there. Expected values come from
// settledDesign, which repeats the engine's arithmetic closely enough for exact comparison, or
// from the decibel value of a design at one frequency. Steady tones go through measureTone, which
// compares the amplitudes of output and input once the start has died away.
constexpr double kFs = 48000.0;

// Exact comparison, which works because settledDesign sends frequency and Q through log2 and back
// as the smoothers do. Sections beyond count take no part; a difference in count is enough to
// fail.
bool sameCascade (const BiquadCascade& a, const BiquadCascade& b)
{
    if (a.count != b.count)
        return false;
    for (int k = 0; k < a.count; ++k)
        if (a.sections[static_cast<std::size_t> (k)] != b.sections[static_cast<std::size_t> (k)])
            return false;
    return true;
}

// For values in mid-glide, where the smoother's repeated steps and a single pow may round
// differently. The tolerance is absolute and applies to each coefficient by itself.
bool nearCascade (const BiquadCascade& a, const BiquadCascade& b, double tolerance)
{
    if (a.count != b.count)
        return false;
    for (int k = 0; k < a.count; ++k)
    {
        const Biquad& x = a.sections[static_cast<std::size_t> (k)];
        const Biquad& y = b.sections[static_cast<std::size_t> (k)];
        for (const auto& [p, q] : {std::pair{x.b0, y.b0}, std::pair{x.b1, y.b1}, std::pair{x.b2, y.b2},
                                   std::pair{x.a1, y.a1}, std::pair{x.a2, y.a2}})
            if (std::abs (p - q) > tolerance)
                return false;
    }
    return true;
}

/** Measures how the engine, as set up, changes a steady tone: the gain in dB of each output channel. */
struct ToneMeasurement
{
    double leftDb;
    double rightDb;
};

ToneMeasurement measureTone (EqEngine& engine, double frequency, double leftAmplitude, double rightAmplitude,
                             bool stereoHost = true)
{
    // The first 24000 samples are left out, so that the filter's start-up and a glide still
    // running do not count; a glide at this rate takes 38 chunks of 32, or 1216 samples.
    const int settle = static_cast<int> (kFs / 2);
    const int window = static_cast<int> (kFs); // a whole number of periods of any whole-hertz tone
    auto left = test::makeSine (frequency, kFs, settle + window, leftAmplitude);
    auto right = test::makeSine (frequency, kFs, settle + window, rightAmplitude);
    const auto leftIn = left;
    const auto rightIn = right;
    test::processBlocks (engine, left, stereoHost ? &right : nullptr, 512);

    // Only the component at the tone's own frequency is compared, and its phase is dropped. The
    // input must not be silent there, since its amplitude is the divisor.
    auto gainDb = [&] (const std::vector<float>& out, const std::vector<float>& in)
    {
        return test::toDb (std::abs (test::toneAmplitude (out, frequency, kFs, settle, window)) /
                           std::abs (test::toneAmplitude (in, frequency, kFs, settle, window)));
    };
    // A mono host leaves the right vector out of the processing, so 0.0 is only a filler that
    // callers must not take for a measurement.
    return {gainDb (left, leftIn), stereoHost ? gainDb (right, rightIn) : 0.0};
}

EqEngine& preparedEngine (EqEngine& engine, int channels = 2, double fs = kFs)
{
    engine.prepare (fs, channels, 4.0 * fs, 16384);
    return engine;
}

//==============================================================================
struct ResponseCase
{
    std::string name;
    BandSettings band;
    double at;         // Hz, a whole number
    double promisedDb; // what the shape promises there; NaN where only its formula speaks
};

std::vector<ResponseCase> responseCases()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // At its corner a cut with this Q has half the power left: 20 * log10 (0.70710678) is -3.0103
    // dB, the promise used for the slopes below. Shelves reach half their gain there, such as 3 of
    // 6 dB, and a tilt of 6 dB splits it into -3 far below and +3 far above.
    const double butterworthQ = 0.70710678;
    std::vector<ResponseCase> cases = {
        {"bell boost at its centre", bandOf (FilterType::bell, 1000.0, 12.0, 1.0), 1000.0, 12.0},
        {"bell cut at its centre", bandOf (FilterType::bell, 1000.0, -12.0, 1.0), 1000.0, -12.0},
        {"bell near Nyquist at its centre", bandOf (FilterType::bell, 15000.0, 9.0, 2.0), 15000.0, 9.0},
        {"bell skirt", bandOf (FilterType::bell, 1000.0, 6.0, 1.0), 250.0, nan},
        {"low shelf at its corner", bandOf (FilterType::lowShelf, 1000.0, 6.0, butterworthQ), 1000.0, 3.0},
        {"low shelf far below", bandOf (FilterType::lowShelf, 1000.0, 6.0, butterworthQ), 20.0, 6.0},
        {"high shelf at its corner", bandOf (FilterType::highShelf, 4000.0, -9.0, 1.0), 4000.0, -4.5},
        {"high shelf above", bandOf (FilterType::highShelf, 4000.0, -9.0, 1.0), 12000.0, nan},
        {"notch beside its centre", bandOf (FilterType::notch, 1000.0, 0.0, 2.0), 700.0, nan},
        {"notch at its centre", bandOf (FilterType::notch, 1000.0, 0.0, 2.0), 1000.0,
         -std::numeric_limits<double>::infinity()},
        {"band pass at its centre", bandOf (FilterType::bandPass, 1000.0, 0.0, 2.0), 1000.0, 0.0},
        {"band pass below", bandOf (FilterType::bandPass, 1000.0, 0.0, 2.0), 300.0, nan},
        {"tilt far below", bandOf (FilterType::tilt, 1000.0, 6.0, butterworthQ), 20.0, -3.0},
        {"tilt far above", bandOf (FilterType::tilt, 1000.0, 6.0, butterworthQ), 20000.0, 3.0},
    };
    for (int slope = 0; slope < kNumSlopes; ++slope)
    {
        const std::string dbPerOct = std::to_string (kSlopeDbPerOctave[slope]) + " dB/oct";
        const auto lowCut = bandOf (FilterType::lowCut, 1000.0, 0.0, butterworthQ, slope);
        const auto highCut = bandOf (FilterType::highCut, 1000.0, 0.0, butterworthQ, slope);
        cases.push_back ({"low cut " + dbPerOct + " at its corner", lowCut, 1000.0, -3.0103});
        cases.push_back ({"low cut " + dbPerOct + " an octave below", lowCut, 500.0, nan});
        cases.push_back ({"high cut " + dbPerOct + " at its corner", highCut, 1000.0, -3.0103});
        cases.push_back ({"high cut " + dbPerOct + " an octave above", highCut, 2000.0, nan});
    }
    return cases;
}

TEST (EqEngine, MeasuredResponsesMatchTheDesigns)
{
    for (const auto& c : responseCases())
    {
        SCOPED_TRACE (c.name);
        EqEngine engine;
        preparedEngine (engine).setBand (0, c.band);
        const auto measured = measureTone (engine, c.at, 0.25, 0.25);

        const auto design = settledDesign (c.band, kFs);
        EXPECT_TRUE (sameCascade (engine.getBandCascade (0), design));

        // An ideal notch has no finite decibel value, and a measurement ends at rounding noise, so
        // a bound of -80 dB takes the place of the comparisons that continue skips.
        if (std::isinf (c.promisedDb))
        {
            EXPECT_LT (measured.leftDb, -80.0);
            continue;
        }
        // The measurement is held against the formula and the formula against the promise, so a
        // failure tells whether the processing or the design is off.
        const double formulaDb = responseDb (design, c.at, kFs);
        EXPECT_NEAR (measured.leftDb, formulaDb, 0.01);
        EXPECT_NEAR (measured.rightDb, formulaDb, 0.01);
        if (!std::isnan (c.promisedDb))
        {
            EXPECT_NEAR (formulaDb, c.promisedDb, 0.01);
        }
    }
}

TEST (EqEngine, EqualBoostAndCutBandsCancel)
{
    EqEngine engine;
    preparedEngine (engine);
    // The cut's response is the inverse of the boost's, phase included, so the output can be
    // compared with the input sample by sample. The bands between the two are left unset and must
    // pass the signal through.
    engine.setBand (3, bandOf (FilterType::bell, 2200.0, 12.0, 1.5));
    engine.setBand (11, bandOf (FilterType::bell, 2200.0, -12.0, 1.5));

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> left (4800), right (4800);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = noise (random), right[i] = noise (random);
    const auto leftIn = left;
    const auto rightIn = right;
    test::processBlocks (engine, left, &right, 256);

    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR (left[i], leftIn[i], 1e-6) << i;
        ASSERT_NEAR (right[i], rightIn[i], 1e-6) << i;
    }
}

//==============================================================================
struct SmoothingCase
{
    double sampleRate;
    // Number of 32-sample chunks a glide takes. The values equal 25 ms rounded up to whole chunks:
    // 0.025 * 48000 / 32 is 37.5, giving 38, and at 4000 Hz it is 3.125, giving 4.
    int chunks;
};

TEST (EqEngine, FrequencyGlidesGeometricallyOverTheSmoothingTime)
{
    for (const auto [fs, chunks] :
         {SmoothingCase{48000.0, 38}, SmoothingCase{4000.0, 4}, SmoothingCase{96000.0, 75}})
    {
        SCOPED_TRACE (fs);
        EqEngine engine;
        preparedEngine (engine, 2, fs);
        auto band = bandOf (FilterType::bell, 100.0, 6.0, 1.0);
        engine.setBand (0, band);
        std::vector<float> left (32), right (32);
        test::processBlocks (engine, left, &right, 32);

        band.frequency = 1000.0;
        engine.setBand (0, band);
        int moves = 0;
        // Running for three times the glide's length shows that it also stops: a step too many
        // would push moves above chunks.
        for (int chunk = 1; chunk <= 3 * chunks; ++chunk)
        {
            const BiquadCascade before = engine.getBandCascade (0);
            test::processBlocks (engine, left, &right, 32);
            if (!sameCascade (before, engine.getBandCascade (0)))
                ++moves;

            if (chunk == chunks / 2)
            {
                // Halfway in chunks is halfway in octaves, not in hertz.
                auto halfway = band;
                // With 38 chunks this is chunk 19 and 100 * 10^0.5, about 316 Hz, where a straight
                // line in hertz would give 550. With 75, the integer division gives chunk 37 and
                // about 311 Hz.
                halfway.frequency = 100.0 * std::pow (10.0, static_cast<double> (chunk) / chunks);
                EXPECT_TRUE (nearCascade (
                    engine.getBandCascade (0),
                    designBandFilter ({FilterType::bell, halfway.frequency, 6.0, 1.0, 3}, fs), 1e-9));
            }
        }
        EXPECT_EQ (moves, chunks);
        EXPECT_TRUE (sameCascade (engine.getBandCascade (0), settledDesign (band, fs)));
    }
}

TEST (EqEngine, CoefficientsGlideWithinEachChunkAndLandOnItsDesign)
{
    EqEngine engine;
    preparedEngine (engine);
    auto band = bandOf (FilterType::highShelf, 3000.0, 0.0, 1.0);
    engine.setBand (0, band);
    std::vector<float> left (32, 0.25f), right (32, -0.25f);
    test::processBlocks (engine, left, &right, 32);

    band.gain = 12.0;
    engine.setBand (0, band);
    for (int chunk = 0; chunk < 40; ++chunk)
    {
        const Biquad before = engine.getBandSectionRuntime (0, 0).currentSection (0);
        // A block of 20 samples: the chunk is 20 long, so is the ramp, and it ends on the design.
        std::vector<float> l (20, 0.25f), r (20, -0.25f);
        test::processBlocks (engine, l, &r, 20);
        const SectionRuntime& runtime = engine.getBandSectionRuntime (0, 0);
        const Biquad designed = engine.getBandCascade (0).sections[0];
        for (int lane = 0; lane < 2; ++lane)
        {
            // Equality can be exact because a ramp ends by taking on its target, not the rounded
            // sum of its steps.
            EXPECT_EQ (runtime.currentSection (lane), designed);
            EXPECT_EQ (runtime.rampCounter[lane], 0);
            // Once the smoothing steps are used up no new ramp is due, so the increment is not
            // looked at. EXPECT_DOUBLE_EQ allows four units in the last place, so the engine need
            // not round the division exactly as written here.
            if (chunk < engine.getSmoothingSteps())
            {
                EXPECT_DOUBLE_EQ (runtime.increment[SectionRuntime::kB0][lane],
                                  (designed.b0 - before.b0) / 20.0);
            }
        }
    }
}

TEST (EqEngine, ShapeChangesTakeEffectAtOnce)
{
    EqEngine engine;
    preparedEngine (engine);
    auto band = bandOf (FilterType::lowCut, 200.0, 0.0, 0.70710678, 3);
    engine.setBand (0, band);
    auto left = test::makeSine (150.0, kFs, 2048, 0.8);
    auto right = left;
    test::processBlocks (engine, left, &right, 512);

    // Same number of sections: the new shape and frequency are there after one chunk, no glide.
    band.type = static_cast<std::uint8_t> (FilterType::highCut);
    band.frequency = 5000.0;
    engine.setBand (0, band);
    std::vector<float> l (32), r (32);
    test::processBlocks (engine, l, &r, 32);
    EXPECT_TRUE (sameCascade (engine.getBandCascade (0), settledDesign (band, kFs)));

    // A different number of sections: the filter restarts from silence, so one silent sample leaves no state.
    test::processBlocks (engine, left, &right, 512);
    band.slope = 7;
    engine.setBand (0, band);
    std::vector<float> one (1), oneRight (1);
    // With zero delay values and a zero sample, each section puts out zero and stores zero, down
    // the whole chain. State kept from the sine would remain visible in z1 and z2.
    test::processBlocks (engine, one, &oneRight, 1);
    ASSERT_EQ (engine.getBandCascade (0).count, 8);
    for (int k = 0; k < 8; ++k)
    {
        const SectionRuntime& runtime = engine.getBandSectionRuntime (0, k);
        EXPECT_EQ (runtime.z1[0], 0.0);
        EXPECT_EQ (runtime.z2[1], 0.0);
        EXPECT_EQ (runtime.currentSection (0),
                   engine.getBandCascade (0).sections[static_cast<std::size_t> (k)]);
    }
}

TEST (EqEngine, HostBlocksAreCutIntoChunksOf32)
{
    // A 70-sample block behaves exactly like blocks of 32, 32 and 6, ramps included.
    auto run = [] (const std::vector<int>& blocks)
    {
        EqEngine engine;
        preparedEngine (engine);
        auto band = bandOf (FilterType::bell, 800.0, 3.0, 2.0);
        engine.setBand (0, band);
        auto left = test::makeSine (900.0, kFs, 70, 0.5);
        auto right = test::makeSine (300.0, kFs, 70, 0.5);
        band.gain = -9.0;
        engine.setBand (0, band);
        int start = 0;
        for (const int n : blocks)
        {
            float* channels[2] = {left.data() + start, right.data() + start};
            engine.process (channels, 2, n, nullptr, 0, nullptr, nullptr);
            start += n;
        }
        // Appending right to left lets one comparison cover both channels. insert may move the
        // data, so it has to wait until the channel pointers are no longer used.
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    const auto whole = run ({70});
    EXPECT_EQ (whole, run ({32, 32, 6}));
    // Shows that the equality above means something: blocks of 35 are cut into 32, 3, 32 and 3, so
    // the smoothing steps fall on other samples and the output has to differ.
    EXPECT_NE (whole, run ({35, 35}));
}

TEST (EqEngine, GainScaleScalesEveryDesignedGain)
{
    EqEngine engine;
    preparedEngine (engine);
    const auto bell = bandOf (FilterType::bell, 1000.0, 12.0, 1.0);
    const auto tilt = bandOf (FilterType::tilt, 300.0, -8.0, 0.7);
    engine.setBand (0, bell);
    engine.setBand (1, tilt);
    std::vector<float> l (32), r (32);

    // Silent buffers are enough, since the static bands' coefficients do not depend on the signal.
    // At 0.5 the 12 dB bell is designed at 6 dB and the -8 dB tilt at -4. The step to 0.0 must
    // arrive within one chunk, so the scale is not glided as a band's own gain is.
    for (const double scale : {0.5, 0.0})
    {
        GlobalSettings global;
        global.gainScale = scale;
        engine.setGlobal (global);
        test::processBlocks (engine, l, &r, 32);
        EXPECT_TRUE (sameCascade (engine.getBandCascade (0), settledDesign (bell, kFs, scale))) << scale;
        EXPECT_TRUE (sameCascade (engine.getBandCascade (1), settledDesign (tilt, kFs, scale))) << scale;
    }
    EXPECT_EQ (engine.getBandCascade (0).sections[0], Biquad{}); // 0 % leaves the bell flat
}

//==============================================================================
struct PlacementCase
{
    int engineChannels;
    ChannelMode mode;
    double rightSign; // the right input is the left one times this (mid: +1, side: -1)
    bool leftFiltered;
    bool rightFiltered;
};

TEST (EqEngine, BandsActOnTheirChannelPlacement)
{
    // With equal channels the side signal is zero and a side band has nothing to act on; with
    // opposite ones the same holds for mid. On a one-channel engine stereo, left and mid bands act
    // on that channel, while right and side bands do nothing; rightSign and rightFiltered do not
    // affect the result there.
    const PlacementCase cases[] = {
        {2, ChannelMode::stereo, 1.0, true, true}, {2, ChannelMode::left, 1.0, true, false},
        {2, ChannelMode::right, 1.0, false, true}, {2, ChannelMode::mid, 1.0, true, true},
        {2, ChannelMode::mid, -1.0, false, false}, {2, ChannelMode::side, 1.0, false, false},
        {2, ChannelMode::side, -1.0, true, true},  {1, ChannelMode::stereo, 1.0, true, false},
        {1, ChannelMode::left, 1.0, true, false},  {1, ChannelMode::right, 1.0, false, false},
        {1, ChannelMode::mid, 1.0, true, false},   {1, ChannelMode::side, 1.0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.engineChannels) + " channel(s), mode " +
                      std::to_string (static_cast<int> (c.mode)) + ", right sign " +
                      std::to_string (c.rightSign));
        EqEngine engine;
        preparedEngine (engine, c.engineChannels);
        const auto band = bandOf (FilterType::bell, 1000.0, 12.0, 1.0, 3, c.mode);
        engine.setBand (0, band);
        const double bandDb = responseDb (settledDesign (band, kFs), 1000.0, kFs);

        const auto measured = measureTone (engine, 1000.0, 0.25, 0.25 * c.rightSign, c.engineChannels == 2);
        EXPECT_NEAR (measured.leftDb, c.leftFiltered ? bandDb : 0.0, 0.01);
        if (c.engineChannels == 2)
        {
            EXPECT_NEAR (measured.rightDb, c.rightFiltered ? bandDb : 0.0, 0.01);
        }
    }
}

TEST (EqEngine, MidAndSideBandsShareOneEncodingAndDecodeWhenNeeded)
{
    const auto h1 = bandOf (FilterType::bell, 1000.0, 6.0, 1.0, 3, ChannelMode::mid);
    const auto h2 = bandOf (FilterType::highShelf, 700.0, 4.0, 0.7, 3, ChannelMode::mid);
    const auto side = bandOf (FilterType::bell, 1000.0, 9.0, 0.8, 3, ChannelMode::side);
    const auto leftOnly = bandOf (FilterType::lowShelf, 2000.0, -5.0, 0.7, 3, ChannelMode::left);
    auto db = [] (const BandSettings& b) { return responseDb (settledDesign (b, kFs), 1000.0, kFs); };

    {
        SCOPED_TRACE ("two adjacent mid bands on a mid signal");
        EqEngine engine;
        preparedEngine (engine).setBand (0, h1);
        engine.setBand (1, h2);
        const auto m = measureTone (engine, 1000.0, 0.25, 0.25);
        EXPECT_NEAR (m.leftDb, db (h1) + db (h2), 0.01);
        EXPECT_NEAR (m.rightDb, db (h1) + db (h2), 0.01);
    }
    {
        // The left band comes after a side band, so the signal is back in left/right when it runs.
        SCOPED_TRACE ("a left band after a side band on a side signal");
        EqEngine engine;
        preparedEngine (engine).setBand (0, side);
        engine.setBand (1, leftOnly);
        // Opposite channels are pure side, so the side band raises both outputs alike. The left
        // band then has to change the left one alone; run on the encoded pair, it would not
        // produce this split.
        const auto m = measureTone (engine, 1000.0, 0.25, -0.25);
        EXPECT_NEAR (m.leftDb, db (side) + db (leftOnly), 0.01);
        EXPECT_NEAR (m.rightDb, db (side), 0.01);
    }
}

//==============================================================================
/** Energy above 4 kHz, in dB, where a 1 kHz tone leaves nothing but what the filter's motion adds. */
double residualAbove4kDb (const std::vector<float>& x, int from)
{
    // The tone lies two octaves under this corner, and slope 7 is a steep chain of sections, so
    // the tone itself adds almost nothing to the sum.
    const auto highPass = designBandFilter ({FilterType::lowCut, 4000.0, 0.0, 0.70710678, 7}, kFs);
    std::vector<test::ReferenceSection> sections;
    for (int k = 0; k < highPass.count; ++k)
        sections.push_back ({highPass.sections[static_cast<std::size_t> (k)]});
    double energy = 0.0;
    // The high-pass runs from the first sample although energy is counted only later, so its own
    // start-up transient can die away before the count begins.
    for (int i = 0; i < static_cast<int> (x.size()); ++i)
    {
        double y = x[static_cast<std::size_t> (i)];
        for (auto& s : sections)
            y = s.tick (y);
        if (i >= from)
            energy += y * y;
    }
    // Mean power rather than a sum, so the length of the signal does not matter. The 1e-300 keeps
    // the logarithm finite for silence, which reads as -3000 dB. from has to be less than the
    // size.
    return 10.0 *
           std::log10 (energy / static_cast<double> (x.size() - static_cast<std::size_t> (from)) + 1e-300);
}

TEST (EqEngine, SweepingABandLeavesFarLessZipperNoiseThanSwitchingIt)
{
    // A +12 dB bell swept from 500 Hz to 2 kHz over one second across a 1 kHz tone, its setting updated
    // every 64-sample block. The same sweep with its coefficients switched at each block is the yardstick.
    const int blockSize = 64;
    const int numSamples = static_cast<int> (1.25 * kFs);
    const auto input = test::makeSine (1000.0, kFs, numSamples, 0.5);
    // Equal ratios in equal times: 500 Hz at the start, 1000 at half a second and 2000 at one
    // second, held there for the last quarter.
    auto frequencyAt = [&] (int start) { return 500.0 * std::pow (4.0, std::min (start / kFs, 1.0)); };

    EqEngine engine;
    preparedEngine (engine, 1);
    auto band = bandOf (FilterType::bell, 500.0, 12.0, 3.0);
    std::vector<float> smoothed = input;

    std::vector<float> switched = input;
    test::ReferenceSection reference;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        band.frequency = frequencyAt (start);
        engine.setBand (0, band);
        const int n = std::min (blockSize, numSamples - start);
        float* channel[1] = {smoothed.data() + start};
        engine.process (channel, 1, n, nullptr, 0, nullptr, nullptr);

        // Only the coefficients are replaced; z1 and z2 carry over, so the noise comes from the
        // jump in coefficients and not from a restarted filter.
        reference.c = designBandFilter ({FilterType::bell, band.frequency, 12.0, 3.0, 3}, kFs).sections[0];
        for (int i = start; i < start + n; ++i)
            switched[static_cast<std::size_t> (i)] =
                static_cast<float> (reference.tick (switched[static_cast<std::size_t> (i)]));
    }

    const int from = static_cast<int> (0.05 * kFs);
    const double smoothedDb = residualAbove4kDb (smoothed, from);
    const double switchedDb = residualAbove4kDb (switched, from);
    EXPECT_LT (smoothedDb, switchedDb - 30.0)
        << "smoothed " << smoothedDb << " dB, switched " << switchedDb << " dB";
}

//==============================================================================
#if defined(__SSE__) || defined(_M_X64)
/** Flush-to-zero and denormals-are-zero, as the processor sets them around the engine. */
class FlushDenormals
{
public:
    // Adds the two bits to the saved register value and leaves the rounding mode and exception
    // masks alone. The register belongs to the thread, so the destructor has to put it back for
    // the tests that follow.
    FlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned saved;
};

bool zeroOrNormal (double x)
{
    return std::fpclassify (x) != FP_SUBNORMAL;
}

TEST (EqEngine, SilenceAfterALoudPassageLeavesNoSubnormalState)
{
    // Declared before the engine, so that it covers all of the engine's work and is undone only
    // after the engine is destroyed.
    const FlushDenormals flushing;
    EqEngine engine;
    preparedEngine (engine);
    const FilterType types[] = {FilterType::bell,     FilterType::lowShelf, FilterType::highShelf,
                                FilterType::lowCut,   FilterType::highCut,  FilterType::notch,
                                FilterType::bandPass, FilterType::tilt};
    for (int b = 0; b < EqEngine::kNumBands; ++b)
    {
        // Spreads the bands evenly by ratio from 20 Hz at b = 0 to 20 kHz at b = 23, and cycles
        // type, Q, slope and placement so that many kinds of section take part. Every third band
        // is dynamic as well.
        auto band = bandOf (types[b % 8], 20.0 * std::pow (1000.0, b / 23.0), b % 2 == 0 ? 9.0 : -9.0,
                            0.5 + 0.5 * (b % 5), b % 8, static_cast<ChannelMode> (b % 5));
        band.dynamic = b % 3 == 0;
        band.dynamicRange = -6.0;
        engine.setBand (b, band);
    }

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> left (static_cast<std::size_t> (kFs)), right (left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = noise (random), right[i] = noise (random);
    test::processBlocks (engine, left, &right, 512);

    // Silence lets the delay values decay towards zero, and it is on the way there that subnormal
    // numbers would appear.
    for (int second = 0; second < 10; ++second)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        test::processBlocks (engine, left, &right, 512);
        for (std::size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (zeroOrNormal (left[i]) && zeroOrNormal (right[i])) << second << " s, sample " << i;
    }

    for (int b = 0; b < EqEngine::kNumBands; ++b)
        for (int k = 0; k < engine.getBandCascade (b).count; ++k)
        {
            // The output can already be zero while a section still holds a tiny value, so the
            // delay values are read directly.
            const SectionRuntime& s = engine.getBandSectionRuntime (b, k);
            for (int lane = 0; lane < 2; ++lane)
                EXPECT_TRUE (zeroOrNormal (s.z1[lane]) && zeroOrNormal (s.z2[lane])) << "band " << b;
        }
    // The displayed peak must have fallen too, rather than holding on to the loud passage.
    EXPECT_LT (engine.getDisplayOutPeakDb (0), -200.0);
}
#endif
} // namespace
} // namespace kelto::dsp
