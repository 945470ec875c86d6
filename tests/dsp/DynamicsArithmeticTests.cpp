// The dynamic bands' fast logarithm and tanh: each within a few units in the last place of the
// library's over the range the bands use, and the engine's output with them within -100 dB (relative
// to full scale) of its output with the library's, for dynamic bands of every kind on the dynamics test
// signals (tones, bursts and noise, on the band's own input or the sidechain).
#include "DspTestSupport.h"
#include "dsp/EqEngine.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kelto::dsp
{
namespace
{
constexpr double kFs = 48000.0;

TEST (FastMath, LogarithmAndTanhWithinAFewUlpOfTheLibrary)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> exponent (-12.0, 1.0);
    for (int i = 0; i < 200000; ++i)
    {
        const double x = std::pow (10.0, exponent (random));
        ASSERT_NEAR (fastmath::log10 (x), std::log10 (x), 1.0e-15) << x;
    }
    for (const double x : { 1.0e-12, 1.0, 2.0, 1.4142135623730951, 1.4142135623730954, 0.5, 10.0 })
        EXPECT_NEAR (fastmath::log10 (x), std::log10 (x), 1.0e-15) << x;

    std::uniform_real_distribution<double> argument (0.0, 25.0);
    for (int i = 0; i < 200000; ++i)
    {
        const double u = argument (random);
        ASSERT_NEAR (fastmath::tanhOfNonNegative (u), std::tanh (u), 4.0e-16) << u;
    }
    for (const double u : { 0.0, 1.0e-9, 0.34657359, 0.5, 19.999, 20.0, 300.0 })
        EXPECT_NEAR (fastmath::tanhOfNonNegative (u), std::tanh (u), 4.0e-16) << u;
}

struct DynamicsCase
{
    const char* name;
    FilterType type;
    ChannelMode mode;
    double range, threshold;
    bool autoThreshold, sidechain;
};

const DynamicsCase kCases[] = {
    { "bell cutting above a fixed threshold", FilterType::bell, ChannelMode::stereo, -6.0, -30.0, false, false },
    { "bell boosting with the automatic threshold", FilterType::bell, ChannelMode::stereo, 6.0, 0.0, true, false },
    { "low shelf on mid from the sidechain", FilterType::lowShelf, ChannelMode::mid, -9.0, -35.0, false, true },
    { "high shelf on side", FilterType::highShelf, ChannelMode::side, 4.0, -40.0, false, false },
    { "tilt on the left, deep range", FilterType::tilt, ChannelMode::left, -24.0, -45.0, false, false },
    { "bell on the right from the sidechain", FilterType::bell, ChannelMode::right, -3.0, -20.0, true, true },
};

/** Two seconds of a stereo signal: a tone that swells and falls, noise bursts and a steady hum. */
void dynamicsSignal (std::vector<float>& left, std::vector<float>& right, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int n = static_cast<int> (2 * kFs);
    left.assign (static_cast<size_t> (n), 0.0f);
    right.assign (static_cast<size_t> (n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kFs;
        const double swell = 0.6 * std::pow (std::sin (test::kPi * t), 2.0);
        const bool burst = std::fmod (t, 0.25) < 0.04;
        const double tone = swell * std::sin (2.0 * test::kPi * 900.0 * t);
        const double hum = 0.05 * std::sin (2.0 * test::kPi * 120.0 * t);
        left[static_cast<size_t> (i)] = static_cast<float> (tone + hum + (burst ? 0.4 * noise (random) : 0.0));
        right[static_cast<size_t> (i)] = static_cast<float> (0.7 * tone - hum + (burst ? 0.3 * noise (random) : 0.0));
    }
}

std::vector<float> render (const DynamicsCase& c, bool exact)
{
    EqEngine engine;
    engine.prepare (kFs, 2, 4 * kFs, 16384);
    engine.useExactDynamics (exact);

    // Two bands of the case (so that the detectors also run in pairs) and a static one between them.
    for (int band = 0; band < 3; ++band)
    {
        auto s = test::bandOf (band == 1 ? FilterType::bell : c.type, band == 2 ? 3000.0 : 800.0, 2.0, 1.4, 3, c.mode);
        s.dynamic = band != 1;
        s.dynamicRange = c.range;
        s.threshold = c.threshold;
        s.autoThreshold = c.autoThreshold;
        s.externalSidechain = c.sidechain;
        s.attackMs = 5.0;
        s.releaseMs = 80.0;
        engine.setBand (band, s);
    }

    std::vector<float> left, right, scLeft, scRight;
    dynamicsSignal (left, right, 1);
    dynamicsSignal (scLeft, scRight, 2);
    test::processBlocks (engine, left, &right, 256, nullptr, c.sidechain ? &scLeft : nullptr);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

TEST (FastMath, DynamicBandsStayWithinMinus100DecibelsOfTheLibrarysArithmetic)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto fast = render (c, false);
        const auto exact = render (c, true);
        ASSERT_EQ (fast.size(), exact.size());

        double largest = 0.0, peak = 0.0;
        for (size_t i = 0; i < fast.size(); ++i)
        {
            largest = std::max (largest, std::abs (static_cast<double> (fast[i]) - exact[i]));
            peak = std::max (peak, std::abs (static_cast<double> (exact[i])));
        }
        RecordProperty (c.name, std::to_string (test::toDb (largest)));
        EXPECT_GT (peak, 0.3) << "the signal is not there";
        EXPECT_LE (largest, 1.0e-5) << "largest difference " << test::toDb (largest) << " dB";
    }
}
} // namespace
} // namespace kelto::dsp
