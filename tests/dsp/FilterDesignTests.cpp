// Checks the band and listen filter designers, the frequency clamp and the mean response against the
// responses their formulas promise.
#include "DspTestSupport.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelto::dsp
{
namespace
{
// Nyquist is 24 kHz at this rate, so probes at 23999 Hz read the response just below it.
constexpr double kFs = 48000.0;

// The slope is an index into kSlopeDbPerOctave, not a number of dB. Its default of 3 matters only
// to the two cut types, since the other shapes have no slope.
FilterSpec specOf (FilterType type, double frequency, double gain, double q, int slope = 3)
{
    FilterSpec spec;
    spec.type = type;
    spec.frequency = frequency;
    spec.gain = gain;
    spec.q = q;
    spec.slope = slope;
    return spec;
}

TEST (FilterDesign, BandFrequencyIsClampedToTheUsableRange)
{
    // The upper limit is the lower of 0.49 times the sample rate and 30 kHz: 0.49 × 44100 = 21609,
    // while 0.49 × 96000 = 47040 gives way to 30000. The lower limit is 10 Hz at the rates tested,
    // and values in between pass unchanged.
    EXPECT_DOUBLE_EQ (clampBandFrequency (25000.0, 44100.0), 21609.0);
    EXPECT_DOUBLE_EQ (clampBandFrequency (40000.0, 96000.0), 30000.0);
    EXPECT_DOUBLE_EQ (clampBandFrequency (5.0, 48000.0), 10.0);
    EXPECT_DOUBLE_EQ (clampBandFrequency (440.0, 48000.0), 440.0);

    // A 5 Hz band is designed as a 10 Hz band.
    const auto low = designBandFilter (specOf (FilterType::lowShelf, 5.0, 6.0, 1.0), kFs);
    const auto ten = designBandFilter (specOf (FilterType::lowShelf, 10.0, 6.0, 1.0), kFs);
    EXPECT_EQ (low.sections[0], ten.sections[0]);
}

TEST (FilterDesign, BellBelowATenThousandthOfADecibelIsExactlyTheIdentity)
{
    // The bell must return the default Biquad bit for bit, at both ends of the Q range too. A
    // merely tiny error would break callers that expect a flat band to leave samples untouched,
    // such as the delta test that demands exact zeros.
    for (const double gain : {0.0, 0.00009, -0.00009})
        for (const double q : {0.025, 1.0, 40.0})
        {
            const auto c = designBandFilter (specOf (FilterType::bell, 1000.0, gain, q), kFs);
            ASSERT_EQ (c.count, 1);
            EXPECT_EQ (c.sections[0], Biquad{});
        }
}

TEST (FilterDesign, MatchedBellHitsItsGainAtTheCentreUpToNyquist)
{
    // The highest centre, 22 kHz, stays below the 23520 Hz clamp for 48 kHz, so the response is
    // read at the frequency the band was really designed for.
    for (const double f : {30.0, 1000.0, 10000.0, 18000.0, 22000.0})
        for (const double gain : {12.0, -12.0, 3.0})
        {
            const auto c = designBandFilter (specOf (FilterType::bell, f, gain, 2.0), kFs);
            EXPECT_NEAR (responseDb (c, f, kFs), gain, 1e-6) << f << " Hz " << gain << " dB";
        }

    // Unlike a bilinear design, the bell is not squeezed to 0 dB at Nyquist: at 18 kHz with Q 2 its analog
    // prototype still gives about +7 dB at 24 kHz.
    const auto high = designBandFilter (specOf (FilterType::bell, 18000.0, 12.0, 2.0), kFs);
    EXPECT_GT (responseDb (high, 23999.0, kFs), 6.5);
}

TEST (FilterDesign, EqualBoostAndCutCancel)
{
    for (const double q : {0.3, 1.0, 8.0})
    {
        // Both designs share frequency and Q and differ only in the sign of the gain. Their dB
        // curves must therefore sum to zero at every probe, on the skirts as well as at the
        // centre.
        const auto boost = designBandFilter (specOf (FilterType::bell, 2500.0, 12.0, q), kFs);
        const auto cut = designBandFilter (specOf (FilterType::bell, 2500.0, -12.0, q), kFs);
        for (const double f : {20.0, 700.0, 2500.0, 9000.0, 23000.0})
            EXPECT_NEAR (responseDb (boost, f, kFs) + responseDb (cut, f, kFs), 0.0, 1e-9);

        // The cut is the boost turned upside down, so running one after the other returns the input.
        test::ReferenceSection up{boost.sections[0]};
        test::ReferenceSection down{cut.sections[0]};
        // The input has one tone at 0.37 rad per sample, about 2.8 kHz and close to the bell's
        // centre, and one at 0.05, about 380 Hz. The check runs from the first sample, so the
        // start-up transient has to cancel as well as the steady state.
        for (int i = 0; i < 2000; ++i)
        {
            const double x = std::sin (0.37 * i) + 0.3 * std::sin (0.05 * i);
            EXPECT_NEAR (down.tick (up.tick (x)), x, 1e-12);
        }
    }
}

// Pairs a slope index with the number of biquad sections the cascade should use. The test unpacks
// it by position, so swapping the two fields would swap their meaning without a compile error.
struct CutCase
{
    int slope;
    int sections;
};

class CutSlope : public ::testing::TestWithParam<CutCase>
{
};

// Each slope index runs for both cut types. A Butterworth response is at half power at its corner
// whatever its order, 10·log10(0.5) = -3.0103 dB, so one expected value serves all slopes.
TEST_P (CutSlope, ButterworthCornerAndSectionCount)
{
    const auto [slope, sections] = GetParam();
    for (const auto type : {FilterType::lowCut, FilterType::highCut})
    {
        // A Q of 0.70710678 leaves the Butterworth shape unscaled. Another value would move the
        // corner gain away from -3.01 dB for second-order slopes, as CutQScalesTheResonance shows.
        const auto c = designBandFilter (specOf (type, 1000.0, 0.0, 0.70710678, slope), kFs);
        EXPECT_EQ (c.count, sections);
        EXPECT_NEAR (responseDb (c, 1000.0, kFs), -3.0103, 1e-4) << filterTypeName (type);

        // One octave into the stop band the slope is close to its nominal dB per octave.
        const double stopBand = type == FilterType::lowCut ? 500.0 : 2000.0;
        // The tolerance is needed because the slope is only reached asymptotically. One octave
        // past its corner an ideal first-order filter is down 10·log10(1 + 4) = 6.99 dB rather
        // than 6.02.
        EXPECT_NEAR (responseDb (c, stopBand, kFs), -kSlopeDbPerOctave[slope], 1.5);
    }
}

// A section holds up to two orders, so index 0 (first order) and index 1 (second order) both need
// just one. The count does not grow evenly after that, so each index has its own entry.
INSTANTIATE_TEST_SUITE_P (AllSlopes, CutSlope,
                          ::testing::Values (CutCase{0, 1}, CutCase{1, 1}, CutCase{2, 2}, CutCase{3, 2},
                                             CutCase{4, 3}, CutCase{5, 4}, CutCase{6, 6}, CutCase{7, 8}));

// A first-order filter has no resonance to shape, so Q values of 0.2 and 7 must give identical
// coefficients. The zero a2 and b2 confirm that the biquad really has collapsed to first order.
TEST (FilterDesign, FirstOrderCutIgnoresQ)
{
    const auto a = designBandFilter (specOf (FilterType::lowCut, 300.0, 0.0, 0.2, 0), kFs);
    const auto b = designBandFilter (specOf (FilterType::lowCut, 300.0, 0.0, 7.0, 0), kFs);
    ASSERT_EQ (a.count, 1);
    EXPECT_EQ (a.sections[0].a2, 0.0);
    EXPECT_EQ (a.sections[0].b2, 0.0);
    EXPECT_EQ (a.sections[0], b.sections[0]);
}

TEST (FilterDesign, CutQScalesTheResonance)
{
    // Slope index 1 is a single second-order section, so the band's Q acts on it directly and the
    // corner gain can be worked out by hand.
    const auto flat = designBandFilter (specOf (FilterType::highCut, 1000.0, 0.0, 0.70710678, 1), kFs);
    const auto peaky = designBandFilter (specOf (FilterType::highCut, 1000.0, 0.0, 2.0, 1), kFs);
    // A second-order section's gain at its corner is its Q: 2 / 0.70710678 × 0.70710678 = 2, about +6 dB.
    EXPECT_NEAR (responseDb (flat, 1000.0, kFs), -3.0103, 1e-4);
    EXPECT_NEAR (responseDb (peaky, 1000.0, kFs), 20.0 * std::log10 (2.0), 1e-4);
}

TEST (FilterDesign, ShelvesAndTiltReachTheirGainsFarAway)
{
    // A tilt splits its gain around the pivot: 6 dB becomes -3 dB far below 1 kHz and +3 dB far
    // above, with 0 dB at 1 kHz itself. It takes two sections, unlike a shelf or bell.
    const auto tilt = designBandFilter (specOf (FilterType::tilt, 1000.0, 6.0, 0.70710678), kFs);
    ASSERT_EQ (tilt.count, 2);
    EXPECT_NEAR (responseDb (tilt, 20.0, kFs), -3.0, 0.01);
    EXPECT_NEAR (responseDb (tilt, 20000.0, kFs), 3.0, 0.01);
    EXPECT_NEAR (responseDb (tilt, 1000.0, kFs), 0.0, 1e-9);

    // A shelf passes through half its gain in dB at its own frequency, here 3 of 6 dB. That point
    // is held to 1e-9, while the plateaus are only approached and get 0.01 dB.
    const auto lowShelf = designBandFilter (specOf (FilterType::lowShelf, 1000.0, 6.0, 0.70710678), kFs);
    EXPECT_NEAR (responseDb (lowShelf, 20.0, kFs), 6.0, 0.01);
    EXPECT_NEAR (responseDb (lowShelf, 1000.0, kFs), 3.0, 1e-9);
    EXPECT_NEAR (responseDb (lowShelf, 20000.0, kFs), 0.0, 0.01);

    // The same halfway rule holds for a cut, -9 / 2 = -4.5 dB. The full -9 dB must still be
    // reached just under Nyquist.
    const auto highShelf = designBandFilter (specOf (FilterType::highShelf, 4000.0, -9.0, 1.0), kFs);
    EXPECT_NEAR (responseDb (highShelf, 4000.0, kFs), -4.5, 1e-9);
    EXPECT_NEAR (responseDb (highShelf, 23999.0, kFs), -9.0, 0.01);
}

TEST (FilterDesign, NotchAndBandPassAroundTheirCentre)
{
    // The 12 dB passed here and to the band-pass must have no effect, as neither shape uses gain.
    // The notch is tested against a bound because rounding can leave its zero slightly short of
    // infinite depth.
    const auto notch = designBandFilter (specOf (FilterType::notch, 1000.0, 12.0, 2.0), kFs);
    EXPECT_LT (responseDb (notch, 1000.0, kFs), -100.0);
    EXPECT_NEAR (responseDb (notch, 20.0, kFs), 0.0, 0.01);

    const auto bandPass = designBandFilter (specOf (FilterType::bandPass, 1000.0, 12.0, 2.0), kFs);
    EXPECT_NEAR (responseDb (bandPass, 1000.0, kFs), 0.0, 1e-9);
    // An ideal band-pass with Q 2 is down about 26 dB a decade below its centre: 2 × (10 - 0.1) =
    // 19.8, and 20·log10(19.8) ≈ 25.9.
    EXPECT_LT (responseDb (bandPass, 100.0, kFs), -20.0);
}

TEST (FilterDesign, OutOfRangeSettingsAreClamped)
{
    // Clamped settings must give exactly the coefficients of the limit itself. The limits shown
    // are 60 dB of gain, Q from 0.025 to 40, and the slope index that yields eight sections.
    const auto eighty = designBandFilter (specOf (FilterType::lowShelf, 500.0, 80.0, 1.0), kFs);
    const auto sixty = designBandFilter (specOf (FilterType::lowShelf, 500.0, 60.0, 1.0), kFs);
    EXPECT_EQ (eighty.sections[0], sixty.sections[0]);

    const auto tinyQ = designBandFilter (specOf (FilterType::bell, 500.0, 6.0, 0.01), kFs);
    const auto minQ = designBandFilter (specOf (FilterType::bell, 500.0, 6.0, 0.025), kFs);
    EXPECT_EQ (tinyQ.sections[0], minQ.sections[0]);

    const auto hugeQ = designBandFilter (specOf (FilterType::notch, 500.0, 0.0, 100.0), kFs);
    const auto maxQ = designBandFilter (specOf (FilterType::notch, 500.0, 0.0, 40.0), kFs);
    EXPECT_EQ (hugeQ.sections[0], maxQ.sections[0]);

    const auto steep = designBandFilter (specOf (FilterType::lowCut, 500.0, 0.0, 1.0, 12), kFs);
    EXPECT_EQ (steep.count, 8);

    // An unknown type yields an empty cascade instead of some default shape. The mean response of
    // an empty cascade is 0 dB.
    EXPECT_EQ (designBandFilter (specOf (static_cast<FilterType> (8), 500.0, 6.0, 1.0), kFs).count, 0);
}

struct ListenCase
{
    FilterType type;
    const char* expected; // "low", "high", "band" or "none"
};

TEST (FilterDesign, ListenFilterFollowsTheShape)
{
    // Shelves, bells and notches let the listener hear the region they act on. Cuts let through
    // the side they keep, so a low cut gets a high-pass. A tilt acts on the whole range and has no
    // listen filter.
    const ListenCase cases[] = {
        {FilterType::bell, "band"},     {FilterType::lowShelf, "low"}, {FilterType::highShelf, "high"},
        {FilterType::lowCut, "high"},   {FilterType::highCut, "low"},  {FilterType::notch, "band"},
        {FilterType::bandPass, "band"}, {FilterType::tilt, "none"},
    };
    for (const auto& [type, expected] : cases)
    {
        // Gain 12 and slope index 7 are set on purpose: the result must still be a single section
        // without gain, although a cut band with that slope would use eight. Q 4 lies inside the
        // 0.3 to 12 limits.
        const auto c = designListenFilter (specOf (type, 1000.0, 12.0, 4.0, 7), kFs, 0.3, 12.0);
        const std::string kind = expected;
        SCOPED_TRACE (filterTypeName (type));
        if (kind == "none")
        {
            EXPECT_EQ (c.count, 0);
            continue;
        }
        ASSERT_EQ (c.count, 1);
        // The outer probes lie a factor of 20 either side of the centre. An ideal second-order
        // low-pass is down 20·log10(400) ≈ 52 dB there and a band-pass with Q 4 about 38 dB, so
        // both bounds leave some room.
        const double low = responseDb (c, 50.0, kFs);
        const double centre = responseDb (c, 1000.0, kFs);
        const double high = responseDb (c, 20000.0, kFs);
        if (kind == "band")
        {
            EXPECT_NEAR (centre, 0.0, 1e-9);
            EXPECT_LT (low, -20.0);
            EXPECT_LT (high, -20.0);
        }
        else
        {
            EXPECT_NEAR (centre, -3.0103, 1e-4); // Butterworth, whatever the band's Q
            EXPECT_LT (kind == "low" ? high : low, -40.0);
        }
    }
}

TEST (FilterDesign, ListenQIsHeldWithinItsRange)
{
    // The caller passes the Q limits, so the same band can be held to different ranges. Here 100
    // becomes 12, tighter than the 40 a band design allows; below, 0.05 becomes 0.2.
    const auto narrow = designListenFilter (specOf (FilterType::bell, 1000.0, 0.0, 100.0), kFs, 0.3, 12.0);
    const auto twelve = designListenFilter (specOf (FilterType::bell, 1000.0, 0.0, 12.0), kFs, 0.3, 12.0);
    EXPECT_EQ (narrow.sections[0], twelve.sections[0]);

    const auto wide = designListenFilter (specOf (FilterType::notch, 1000.0, 0.0, 0.05), kFs, 0.2, 40.0);
    const auto fifth = designListenFilter (specOf (FilterType::notch, 1000.0, 0.0, 0.2), kFs, 0.2, 40.0);
    EXPECT_EQ (wide.sections[0], fifth.sections[0]);
}

TEST (FilterDesign, MeanResponseAveragesTheAudibleRange)
{
    EXPECT_EQ (meanResponseDb (BiquadCascade{}, kFs), 0.0);

    // 40 points spaced evenly in log frequency from 20 Hz up to 20 kHz (or 0.45 fs), each in its band's
    // middle.
    for (const double fs : {48000.0, 32000.0})
    {
        const auto shelf = designBandFilter (specOf (FilterType::highShelf, 3000.0, 9.0, 0.70710678), fs);
        // At 48 kHz 0.45 fs is 21600, so the 20 kHz cap applies; at 32 kHz the range ends at
        // 14400. The half-step offset puts the first 48 kHz point near 21.8 Hz and the last near
        // 18.3 kHz. Decibel values are averaged, not powers.
        const double top = std::min (0.45 * fs, 20000.0);
        double sum = 0.0;
        for (int i = 0; i < 40; ++i)
            sum += responseDb (shelf, 20.0 * std::pow (top / 20.0, (i + 0.5) / 40.0), fs);
        EXPECT_NEAR (meanResponseDb (shelf, fs), sum / 40.0, 1e-9) << fs;
    }

    // With 40 points over about ten octaves, the spacing is a quarter octave. A bell with Q 4
    // lifts only a few points and averages below 1 dB, while Q 0.025 lifts nearly all of them by
    // close to 6 dB.
    const auto narrow = designBandFilter (specOf (FilterType::bell, 1000.0, 6.0, 4.0), kFs);
    const auto wide = designBandFilter (specOf (FilterType::bell, 1000.0, 6.0, 0.025), kFs);
    EXPECT_GT (meanResponseDb (narrow, kFs), 0.0);
    EXPECT_LT (meanResponseDb (narrow, kFs), 1.0);
    EXPECT_GT (meanResponseDb (wide, kFs), 5.0);

    // The grid and the one-shot form agree exactly.
    EXPECT_EQ (meanResponseDb (narrow, kFs), meanResponseDb (narrow, makeMeanResponseGrid (kFs)));
}

TEST (FilterDesign, TypeHelpers)
{
    // The loop uses raw numbers to pin the order of the enumerators. Bands hold their type as a
    // value that is cast to FilterType, so reordering the enum would change the meaning of such
    // values.
    for (int t = 0; t < kNumFilterTypes; ++t)
    {
        const auto type = static_cast<FilterType> (t);
        EXPECT_EQ (filterTypeHasGain (type), t == 0 || t == 1 || t == 2 || t == 7) << t;
        EXPECT_EQ (filterTypeHasSlope (type), t == 3 || t == 4) << t;
    }
    EXPECT_STREQ (filterTypeName (FilterType::highShelf), "High Shelf");
    EXPECT_STREQ (filterTypeName (FilterType::tilt), "Tilt");
    EXPECT_STREQ (filterTypeName (static_cast<FilterType> (9)), "?");
}
} // namespace
} // namespace kelto::dsp
