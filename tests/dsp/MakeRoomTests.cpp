// Checks Make Room in the engine: its band layout and latency, the plain delay it adds without a source,
// where and while a source makes it cut and by how much, the limits, the rebuild on a new extra delay,
// switching it off or resetting it, that working out the own frame ahead changes no sample, and that
// switching it on allocates nothing.
#include "DspTestSupport.h"
#include "dsp/EqEngine.h"
#include "tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kelto::dsp
{
namespace
{
// Drives an EqEngine with synthetic signals and judges Make Room by comparing the output with a
// delayed copy of the input, by measuring the gain of single tones and by reading the analyser's
// cuts. Processing works in place, so the tests keep the untouched input beside the buffers they
// pass in. The order is prepare, then the settings, then the latency, then audio, because the
// latency depends on both of the first two. Checks skip the stretches where the plain and the
// delayed signal are being faded into each other.
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

std::vector<float> noise (int numSamples, unsigned seed, float amplitude = 0.25f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x (static_cast<std::size_t> (numSamples));
    for (auto& v : x)
        v = dist (random);
    return x;
}

/** Tones at 250 Hz, 1 kHz and 4 kHz, 0.1 each: a track with three separate places to cut. */
std::vector<float> threeTones (int numSamples)
{
    std::vector<float> x (static_cast<std::size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / kFs;
        double v = 0.0;
        for (const double f : {250.0, 1000.0, 4000.0})
            v += 0.1 * std::sin (2.0 * test::kPi * f * t);
        x[static_cast<std::size_t> (i)] = static_cast<float> (v);
    }
    return x;
}

/** A 1 kHz tone of 0.1 from fromSeconds to toSeconds, silence elsewhere. */
std::vector<float> toneBurst (int numSamples, double fromSeconds, double toSeconds)
{
    // The vector starts out as zeros, so samples outside the burst need no writing.
    std::vector<float> x (static_cast<std::size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase runs from sample 0, not from the start of the burst. The starts used here
        // (0.2, 0.5 and 1 s) fall on whole cycles of 1 kHz, so the tone sets in at a zero crossing
        // without a click.
        const double t = i / kFs;
        if (t >= fromSeconds && t < toSeconds)
            x[static_cast<std::size_t> (i)] =
                static_cast<float> (0.1 * std::sin (2.0 * test::kPi * 1000.0 * t));
    }
    return x;
}

/** Largest |out[i] − in[i − delay]| over [from, to); before the start the input counts as silence. */
double deviationFromDelayed (const std::vector<float>& out, const std::vector<float>& in, int delay, int from,
                             int to)
{
    double largest = 0.0;
    for (int i = from; i < to; ++i)
    {
        // With a delay of 3072, out[3072] is held against in[0] and out[3071] against silence.
        const double expected = i >= delay ? in[static_cast<std::size_t> (i - delay)] : 0.0;
        largest = std::max (largest, std::abs (out[static_cast<std::size_t> (i)] - expected));
    }
    return largest;
}

// Holds one engine and a record of the cuts seen. GoogleTest builds a new fixture for each test
// but not for each pass of a loop inside one, so a looping test must prepare the engine again and
// clear whichever record it is about to read.
class MakeRoomTest : public ::testing::Test
{
protected:
    void prepare (double fs, int channels = 2) { engine.prepare (fs, channels, 4.0 * fs, 16384); }

    // Takes the settings by value, so the caller's copy keeps its own on flag and {} can be passed
    // for the defaults.
    void switchOn (MakeRoomSettings settings)
    {
        settings.on = true;
        engine.setMakeRoom (settings);
    }

    /** Runs [from, to) of the signals in 512-sample blocks, as the processor would, and notes after every
       block the deepest displayed cut and each band's largest cut. */
    void run (std::vector<float>& left, std::vector<float>* right, int from, int to,
              const std::vector<float>* sidechain = nullptr, const std::vector<float>* linked = nullptr)
    {
        for (int start = from; start < to; start += kBlock)
        {
            // The last block may be short: 172800 samples make 337 full blocks and one of 256.
            const int n = std::min (kBlock, to - start);
            // For a mono run the second pointer is null and the channel count passed below is 1.
            float* channels[2] = {left.data() + start, right != nullptr ? right->data() + start : nullptr};
            const float* sc[1] = {sidechain != nullptr ? sidechain->data() + start : nullptr};
            engine.process (channels, right != nullptr ? 2 : 1, n, sidechain != nullptr ? sc : nullptr,
                            sidechain != nullptr ? 1 : 0,
                            linked != nullptr ? linked->data() + start : nullptr, nullptr);
            noteCuts();
        }
    }

    void noteCuts()
    {
        const auto& analyzer = engine.getMakeRoomAnalyzer();
        // The two readings have opposite signs: the deepest cut is a gain of zero or less, hence
        // min, while a band's cut is a positive amount, hence max.
        deepestSeen = std::min (deepestSeen, engine.getMakeRoomDeepestCut());
        for (int b = 0; b < analyzer.getBands().numBands(); ++b)
            largestBandCut[static_cast<std::size_t> (b)] =
                std::max (largestBandCut[static_cast<std::size_t> (b)], analyzer.getBandCut (b));
    }

    /** Gain in dB at frequency f of out against in, over 0.1 s of output from atSeconds. */
    static double gainDb (const std::vector<float>& out, const std::vector<float>& in, double f,
                          double atSeconds, int delay)
    {
        // The output window starts later by the delay, so both windows cover the same stretch of
        // input. At 1.5 s with a delay of 3072, the output is read from sample 75072 and the input
        // from 72000.
        const int start = static_cast<int> (atSeconds * kFs) + delay;
        // At 48 kHz this is 0.1 s, which holds 25, 100 and 400 whole cycles of the three test
        // tones, so they do not leak into each other's measurement.
        const int length = 4800;
        return test::toDb (std::abs (test::toneAmplitude (out, f, kFs, start, length)) /
                           std::abs (test::toneAmplitude (in, f, kFs, start - delay, length)));
    }

    EqEngine engine;
    float deepestSeen = 0.0f;
    // Sized for the maximum number of bands, so noteCuts never has to grow it while allocations
    // are being counted.
    std::vector<double> largestBandCut = std::vector<double> (MakeRoomBands::kMaxBands, 0.0);
};

//==============================================================================
TEST (MakeRoomBands, HalfCriticalBandsUpTo20kHzWithTheOrderGrowingPast50kHz)
{
    struct OrderCase
    {
        double sampleRate;
        int order;
    };
    // The order rises by one when the rate doubles, which keeps the bin width: 48000 / 2048 and
    // 96000 / 4096 are both about 23.4 Hz. It stops at 15, so the last rate has wider bins than
    // the one before.
    for (const auto [fs, order] :
         {OrderCase{44100.0, 11}, OrderCase{48000.0, 11}, OrderCase{88200.0, 12}, OrderCase{96000.0, 12},
          OrderCase{192000.0, 13}, OrderCase{768000.0, 15}, OrderCase{1536000.0, 15}})
        EXPECT_EQ (MakeRoomBands::orderFor (fs), order) << fs;

    MakeRoomBands bands;
    bands.allocate (11);
    bands.build (kFs);
    ASSERT_EQ (bands.numBands(), 79);
    EXPECT_NEAR (bands.centre (0), 35.2, 0.05);
    EXPECT_NEAR (bands.centre (78), 19638.0, 0.5);

    // Bins beyond the last centre are left alone, so the top of the spectrum is never touched.
    const double binWidth = kFs / 2048.0;
    // Worked through, a bin is 23.4375 Hz wide, so bin 837 lies at 19617.2 Hz, below the last
    // centre of about 19638 Hz, and bin 838 at 19640.6 Hz, above it.
    EXPECT_LE (bands.lastBin() * binWidth, bands.centre (78));
    EXPECT_GT ((bands.lastBin() + 1) * binWidth, bands.centre (78));
}

TEST_F (MakeRoomTest, LatencyIsTheFftSizePlusTwoHopsPlusTheExtraDelay)
{
    struct LatencyCase
    {
        double sampleRate;
        int extraDelay;
        int latency;
    };
    // A hop is a quarter of the FFT size. At 96 kHz that makes 4096 + 2 * 1024 = 6144 samples, and
    // an extra delay of 2048 brings it to 8192.
    for (const auto [fs, extraDelay, latency] :
         {LatencyCase{48000.0, 0, 2048 + 1024}, LatencyCase{44100.0, 0, 3072},
          LatencyCase{48000.0, 1024, 4096}, // a linked source with 512-sample blocks
          LatencyCase{96000.0, 0, 4096 + 2048}, LatencyCase{96000.0, 2048, 8192},
          LatencyCase{192000.0, 0, 8192 + 4096}})
    {
        SCOPED_TRACE (testing::Message() << fs << " Hz, extra delay " << extraDelay);
        EqEngine fresh;
        fresh.prepare (fs, 2, 4.0 * fs, 16384);
        MakeRoomSettings settings;
        settings.extraDelay = extraDelay;
        fresh.setMakeRoom (settings);
        // While off, the latency is zero even with an extra delay already set.
        EXPECT_EQ (fresh.getMakeRoomLatency(), 0) << "off";

        // Coming from off, the new latency counts at once, before any block is processed. A
        // changed extra delay on a running engine has to wait for a fade instead.
        settings.on = true;
        fresh.setMakeRoom (settings);
        EXPECT_EQ (fresh.getMakeRoomLatency(), latency);
    }

    // Prepared again at a lower rate, as an oversampling change does.
    prepare (192000.0);
    // The third argument stays at the earlier 192 kHz while the working rate drops to 48 kHz. The
    // latency must follow the working rate and give 3072, not the 12288 of 192 kHz.
    engine.prepare (kFs, 2, 192000.0, 16384);
    switchOn ({});
    EXPECT_EQ (engine.getMakeRoomLatency(), 3072);
}

TEST_F (MakeRoomTest, WithoutASourceTheOutputIsTheInputDelayedByTheLatency)
{
    struct PassCase
    {
        double sampleRate;
        int channels;
        int extraDelay;
        bool linkSelected; // a linked source that delivers nothing
    };
    for (const auto [fs, channels, extraDelay, linkSelected] :
         {PassCase{48000.0, 2, 0, false}, PassCase{44100.0, 1, 0, false}, PassCase{48000.0, 2, 1024, true},
          PassCase{96000.0, 2, 2048, true}})
    {
        SCOPED_TRACE (testing::Message() << fs << " Hz, " << channels << " ch, extra " << extraDelay);
        // Both modes must see the same delay; if the dry path were off by even one sample, delta
        // would let noise through.
        for (const bool delta : {false, true})
        {
            EqEngine fresh;
            fresh.prepare (fs, channels, 4.0 * fs, 16384);
            GlobalSettings global;
            global.delta = delta;
            fresh.setGlobal (global);
            MakeRoomSettings settings;
            settings.on = true;
            settings.extraDelay = extraDelay;
            settings.useLinkSource = linkSelected;
            fresh.setMakeRoom (settings);

            const int latency = fresh.getMakeRoomLatency();
            // Leaves 0.2 s of output after the warm-up, so at 48 kHz the run is 3072 + 9600 =
            // 12672 samples long.
            const int total = latency + static_cast<int> (0.2 * fs);
            const auto inLeft = noise (total, 1);
            const auto inRight = noise (total, 2);
            auto left = inLeft;
            auto right = inRight;
            test::processBlocks (fresh, left, channels > 1 ? &right : nullptr, kBlock);

            if (delta)
            {
                // The dry path is delayed exactly like the wet one: nothing is left when nothing was cut.
                EXPECT_LT (deviationFromDelayed (left, std::vector<float> (left.size()), 0, 0, total), 1e-6);
                continue;
            }

            // The plain signal plays while the analyser fills; once faded over, the delayed one.
            const int fadeEnd = latency + std::max (static_cast<int> (0.005 * fs), 64) + EqEngine::kChunkSize;
            // During the warm-up the plain signal must pass unaltered, hence exactly zero. The
            // delayed signal is allowed a small rounding error, and the fade between the two is
            // left unchecked.
            EXPECT_EQ (deviationFromDelayed (left, inLeft, 0, 0, latency), 0.0);
            EXPECT_LT (deviationFromDelayed (left, inLeft, latency, fadeEnd, total), 1e-6);
            if (channels > 1)
            {
                EXPECT_LT (deviationFromDelayed (right, inRight, latency, fadeEnd, total), 1e-6);
            }
        }
    }
}

TEST_F (MakeRoomTest, ASourceToneDucksTheTrackOnlyAroundItsFrequencyAndWhileItPlays)
{
    enum class Route
    {
        sidechain,
        link,
        linkSelectedButToneOnSidechain
    };
    // The third route has the link selected but the tone on the sidechain, which shows that an
    // absent linked source is not replaced by the sidechain.
    for (const auto route : {Route::sidechain, Route::link, Route::linkSelectedButToneOnSidechain})
    {
        SCOPED_TRACE (static_cast<int> (route));
        prepare (kFs);
        // The engine and this record outlive a pass of the loop; without clearing it, the cuts of
        // one route would fail the zero check of the next.
        deepestSeen = 0.0f;
        MakeRoomSettings settings;
        settings.useLinkSource = route != Route::sidechain;
        switchOn (settings);
        const int latency = engine.getMakeRoomLatency();

        const int total = static_cast<int> (3.6 * kFs);
        const auto in = threeTones (total);
        // The gain is measured at 0.5, 1.5 and 3.2 s: before the burst, in its middle and 1.2 s
        // after its end.
        const auto tone = toneBurst (total, 1.0, 2.0);
        // On the link route the sidechain is connected but silent, so any cut must come from the
        // linked signal.
        const std::vector<float> silence (static_cast<std::size_t> (total));
        auto left = in;
        auto right = in;
        run (left, &right, 0, total, route == Route::link ? &silence : &tone,
             route == Route::link ? &tone : nullptr);

        if (route == Route::linkSelectedButToneOnSidechain)
        {
            EXPECT_EQ (deepestSeen, 0.0f);
            // Starting at twice the latency leaves room for the warm-up and the fade into the
            // delayed signal.
            EXPECT_LT (deviationFromDelayed (left, in, latency, 2 * latency, total), 1e-6);
            continue;
        }

        for (const double f : {250.0, 1000.0, 4000.0})
        {
            SCOPED_TRACE (f);
            EXPECT_NEAR (gainDb (left, in, f, 0.5, latency), 0.0, 0.01) << "before the tone";
            EXPECT_NEAR (gainDb (left, in, f, 3.2, latency), 0.0, 0.05) << "after the tone has gone";
        }
        // The outer tones lie two octaves either side of the source tone and must stay level while
        // it plays.
        EXPECT_NEAR (gainDb (left, in, 250.0, 1.5, latency), 0.0, 0.05);
        EXPECT_NEAR (gainDb (left, in, 4000.0, 1.5, latency), 0.0, 0.05);
        const double ducked = gainDb (left, in, 1000.0, 1.5, latency);
        EXPECT_LT (ducked, -6.0);
        // The extra 0.05 dB allows for measuring the tone from audio; the cut reported by the
        // engine is held to -8 exactly below.
        EXPECT_GE (ducked, -8.05) << "never more than the depth";
        EXPECT_NEAR (gainDb (right, in, 1000.0, 1.5, latency), ducked, 1e-6) << "both channels alike";
        EXPECT_GE (deepestSeen, -8.0f);
    }
}

TEST_F (MakeRoomTest, AFullCutIsTheDepthAndDepthZeroCutsNothing)
{
    for (const double depth : {8.0, 3.0, 0.0})
    {
        SCOPED_TRACE (depth);
        prepare (kFs);
        MakeRoomSettings settings;
        settings.depthDb = depth;
        settings.sensitivityDb = 6.0; // well past what a full cut needs
        switchOn (settings);
        const int latency = engine.getMakeRoomLatency();

        const int total = static_cast<int> (2.0 * kFs);
        const auto in = threeTones (total);
        // The tone lasts to the end of the run, so the deepest cut read afterwards is one still
        // being held, and the gain is measured a full second after its start.
        const auto tone = toneBurst (total, 0.5, 2.0);
        auto left = in;
        auto right = in;
        run (left, &right, 0, total, &tone);

        // At depth 0 the expected value is -0.0f, which this comparison treats as equal to 0.0f.
        EXPECT_FLOAT_EQ (engine.getMakeRoomDeepestCut(), static_cast<float> (-depth));
        EXPECT_NEAR (gainDb (left, in, 1000.0, 1.5, latency), -depth, 0.01);
        if (depth == 0.0)
        {
            EXPECT_LT (deviationFromDelayed (left, in, latency, 2 * latency, total), 1e-6);
        }
    }
}

TEST_F (MakeRoomTest, BandsBeyondTheLimitsAndTheOutermostBandsAreNeverCut)
{
    struct RangeCase
    {
        double lowHz;
        double highHz;
    };
    // The second range reaches beyond the lowest and highest band centres, so there the limits
    // exclude no band and the zero at both ends has to come from the rule for the outermost bands.
    for (const auto [lowHz, highHz] : {RangeCase{500.0, 4000.0}, RangeCase{1.0, 30000.0}})
    {
        SCOPED_TRACE (testing::Message() << lowHz << " to " << highHz << " Hz");
        prepare (kFs);
        // Cuts kept from the first range would otherwise count against the second.
        std::fill (largestBandCut.begin(), largestBandCut.end(), 0.0);
        MakeRoomSettings settings;
        settings.lowHz = lowHz;
        settings.highHz = highHz;
        switchOn (settings);

        // Broadband track and source at the same level: every band in range is a candidate for a cut.
        const int total = static_cast<int> (2.0 * kFs);
        auto left = noise (total, 3);
        auto right = noise (total, 4);
        const auto source = noise (total, 5);
        run (left, &right, 0, total, &source);

        const auto& bands = engine.getMakeRoomAnalyzer().getBands();
        const int last = bands.numBands() - 1;
        EXPECT_EQ (largestBandCut[0], 0.0);
        EXPECT_EQ (largestBandCut[static_cast<std::size_t> (last)], 0.0);
        bool cutInside = false;
        for (int b = 0; b <= last; ++b)
        {
            // Positive outside the range and negative inside. With limits of 500 and 4000 Hz, a
            // centre of 250 Hz gives max(1, -4) = 1, and one of 1000 Hz gives max(-1, -2) = -1.
            const double octavesOutside =
                std::max (std::log2 (lowHz / bands.centre (b)), std::log2 (bands.centre (b) / highHz));
            // Bands up to an eighth of an octave past a limit are not judged: for 500 to 4000 Hz,
            // zero is demanded below about 459 Hz and above about 4362 Hz.
            if (octavesOutside > 0.125)
            {
                EXPECT_EQ (largestBandCut[static_cast<std::size_t> (b)], 0.0) << bands.centre (b) << " Hz";
            }
            // Without a real cut somewhere inside, the checks for zero would also pass on an
            // engine that never cuts.
            cutInside =
                cutInside || (octavesOutside < 0.0 && largestBandCut[static_cast<std::size_t> (b)] > 1.0);
        }
        EXPECT_TRUE (cutInside);

        // The display's end points show the outermost bands.
        kelto::dsp::MakeRoomAnalyzer::CutDisplay cut;
        ASSERT_TRUE (engine.readMakeRoomCut (cut));
        EXPECT_EQ (cut.profile[0], 0.0f);
        EXPECT_EQ (cut.profile[63], 0.0f);
    }
}

TEST_F (MakeRoomTest, ANewExtraDelayFadesOutRebuildsAndFadesBackIn)
{
    prepare (kFs);
    switchOn ({});
    const int total = static_cast<int> (1.0 * kFs);
    const auto in = noise (total, 6);
    auto left = in;
    auto right = in;

    // Eight whole blocks, which is 1024 samples past the first latency, so the delayed signal is
    // playing when the setting changes.
    const int changeAt = 4 * 1024;
    run (left, &right, 0, changeAt);
    // An assertion, because the rest of the test means nothing unless the delayed signal was
    // established first.
    ASSERT_LT (deviationFromDelayed (left, in, 3072, changeAt - 512, changeAt), 1e-6);

    MakeRoomSettings settings;
    settings.on = true;
    settings.extraDelay = 1024;
    engine.setMakeRoom (settings);
    EXPECT_EQ (engine.getMakeRoomLatency(), 3072) << "the old delay plays until faded out";

    // The fade back takes 240 samples; then the plain signal plays through the new warm-up.
    run (left, &right, changeAt, changeAt + 512);
    // One block is longer than the fade, so the rebuild has happened within it and the new latency
    // is reported.
    EXPECT_EQ (engine.getMakeRoomLatency(), 4096);
    // The 256 is the fade of 240 samples with some margin, so the warm-up should end near 4096 +
    // 256 + 4096 = 8448.
    const int warmUpEnd = changeAt + 256 + 4096;
    run (left, &right, changeAt + 512, total);
    // The plain signal is checked up to 32 samples before that point and the delayed one from 512
    // after it, which leaves the crossover out.
    EXPECT_LT (deviationFromDelayed (left, in, 0, changeAt + 256, warmUpEnd - 32), 1e-6);
    EXPECT_LT (deviationFromDelayed (left, in, 4096, warmUpEnd + 512, total), 1e-6);
}

TEST_F (MakeRoomTest, SwitchingOffOrResettingGoesBackToThePlainSignal)
{
    enum class Action
    {
        switchOff,
        reset,
        resetWhileARebuildWaits // a new extra delay came in just before
    };
    struct ActionCase
    {
        Action action;
        int plainFor;     // samples of plain signal after the action (after the fade back when switching off)
        int latencyAfter; // 0: plain for good
    };
    // The last case expects 4096, so a reset must take up the waiting extra delay rather than
    // return to the old 3072.
    for (const auto [action, plainFor, latencyAfter] :
         {ActionCase{Action::switchOff, 0, 0}, ActionCase{Action::reset, 3072, 3072},
          ActionCase{Action::resetWhileARebuildWaits, 4096, 4096}})
    {
        SCOPED_TRACE (static_cast<int> (action));
        prepare (kFs);
        switchOn ({});
        const int total = static_cast<int> (0.5 * kFs);
        const auto in = noise (total, 7);
        auto left = in;
        auto right = in;

        const int at = 4 * 1024;
        run (left, &right, 0, at);
        MakeRoomSettings settings;
        settings.on = action != Action::switchOff;
        settings.extraDelay = action == Action::resetWhileARebuildWaits ? 1024 : 0;
        engine.setMakeRoom (settings);
        // No block is processed between the new settings and the reset, so in the third case the
        // rebuild is still waiting when the reset arrives.
        if (action != Action::switchOff)
            engine.reset();
        run (left, &right, at, total);

        // Off fades back over 240 samples; a reset starts the warm-up at once.
        const int plainFrom = action == Action::switchOff ? at + 256 : at;
        // After a plain reset the checked stretch runs from 4096 to 7168, and the delayed signal
        // is checked from 7680. When switched off, the plain signal must last to the end and
        // plainFor is not used.
        const int plainTo = latencyAfter == 0 ? total : at + plainFor;
        EXPECT_LT (deviationFromDelayed (left, in, 0, plainFrom, plainTo), 1e-6);
        EXPECT_EQ (engine.getMakeRoomLatency(), latencyAfter);
        if (latencyAfter > 0)
        {
            EXPECT_LT (deviationFromDelayed (left, in, latencyAfter, plainTo + 512, total), 1e-6);
        }
    }
}

// The own track's next frame is worked out a step at a time over the hop before it is due; worked out all
// at the hop instead, the same samples come out bit for bit, whatever the chunks, while it cuts, with a
// range moved between the steps and the hop, at two rates.
TEST (MakeRoomAnalyzer, WorkingOutTheOwnFrameAheadChangesNoSample)
{
    for (const double fs : { 48000.0, 96000.0 })
        for (const int chunk : { 32, 7 })
        {
            SCOPED_TRACE (::testing::Message() << fs << " Hz in chunks of " << chunk);
            MakeRoomAnalyzer ahead, atTheHop;
            for (auto* analyzer : { &ahead, &atTheHop })
            {
                analyzer->allocate (fs, 700);
                analyzer->setup (fs, 2, 700);
            }
            atTheHop.setAnalysesAhead (false);
            MakeRoomSettings settings;
            settings.on = true;

            const int total = static_cast<int> (2.0 * fs);
            const auto track = noise (total, 9, 0.2f);
            const auto source = noise (total, 10, 0.3f);
            std::vector<double> framesAhead (2 * static_cast<size_t> (chunk)), framesAtTheHop = framesAhead;
            std::vector<double> sourceChunk (static_cast<size_t> (chunk));
            double largestCut = 0.0;
            for (int start = 0; start + chunk <= total; start += chunk)
            {
                if (start == total / 2 + 301)
                    for (auto* analyzer : { &ahead, &atTheHop })
                        analyzer->setRange (200.0, 6000.0);
                for (int i = 0; i < chunk; ++i)
                {
                    const double x = track[static_cast<size_t> (start + i)];
                    framesAhead[2 * static_cast<size_t> (i)] = x;
                    framesAhead[2 * static_cast<size_t> (i) + 1] = -0.5 * x;
                    // The source sounds only in the middle second: the cut starts and ends.
                    const bool sounding = start > total / 4 && start < 3 * total / 4;
                    sourceChunk[static_cast<size_t> (i)] = sounding ? source[static_cast<size_t> (start + i)] : 0.0;
                }
                framesAtTheHop = framesAhead;
                ahead.process (framesAhead.data(), sourceChunk.data(), chunk, settings);
                atTheHop.process (framesAtTheHop.data(), sourceChunk.data(), chunk, settings);
                ASSERT_EQ (framesAhead, framesAtTheHop) << "at sample " << start;
                largestCut = std::max (largestCut, ahead.getBandCut (ahead.getBands().numBands() / 2));
            }
            EXPECT_GT (largestCut, 1.0) << "it cut";
        }
}

TEST_F (MakeRoomTest, SwitchingOnAllocatesNothing)
{
    // The processor prepares for the highest rate first, then again on the audio thread for each
    // oversampling factor.
    prepare (4.0 * kFs);
    // Half of this is 1.25 s, which lies inside the tone, so the extra delay changes while a cut
    // is active.
    const int total = static_cast<int> (2.5 * kFs);
    const auto in = threeTones (total);
    const auto tone = toneBurst (total, 0.2, 2.0);
    auto left = in;
    auto right = in;
    MakeRoomSettings settings;
    settings.on = true;
    settings.extraDelay = 1024;

    // Counting starts here, after the signals and their copies have been allocated. run itself
    // uses arrays on the stack, so anything counted comes from the engine.
    const zarvo::test::AllocationCounter counter;
    engine.prepare (kFs, 2, 4.0 * kFs, 16384);
    engine.setMakeRoom (settings);
    run (left, &right, 0, total / 2, &tone);
    settings.extraDelay = 0;
    engine.setMakeRoom (settings);
    run (left, &right, total / 2, total, &tone);
    // Default settings are off, so this takes the path of switching off as well.
    engine.setMakeRoom ({});
    // Goes over audio that has already been processed; its content does not matter, since after
    // this the test looks at the allocation count and the deepest cut seen.
    run (left, &right, 0, kBlock, &tone);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_LT (deepestSeen, -6.0f) << "the cutting path ran";
}
} // namespace
} // namespace kelto::dsp
