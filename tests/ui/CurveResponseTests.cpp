// What the graph draws is what the audio does: for a bell, a 96 dB/oct cut, a shelf at 50 % gain
// scale and a band on the mid channel, the total curve agrees with the magnitude of an impulse
// rendered through the processor within 0.05 dB from 20 Hz to 20 kHz.
#include "../ProcessorHarness.h"
#include "EditorTestSupport.h"
#include "ui/CurveDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace kelto;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSettleSamples = 48000;    // lets the engine's smoothing reach the settings
constexpr int kResponseSamples = 1 << 17; // the slowest case (30 Hz, 96 dB/oct) has died away long before

struct Setting
{
    const char* what;
    std::vector<std::pair<const char*, float>> values;
};

/** The processor's impulse response on the left channel, with both inputs carrying the impulse. */
std::vector<double> renderImpulse (zarvo::test::ProcessorHarness& harness)
{
    harness.prepare (kRate, kBlock);
    juce::AudioBuffer<float> silence (2, kSettleSamples);
    silence.clear();
    harness.run (silence, kBlock);

    const int latency = harness.processor.getLatencySamples();
    juce::AudioBuffer<float> impulse (2, kResponseSamples + latency);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto output = harness.run (impulse, kBlock);

    std::vector<double> response ((size_t) kResponseSamples);
    for (int i = 0; i < kResponseSamples; ++i)
        response[(size_t) i] = output.getSample (0, i + latency);
    return response;
}

/** |H(f)| in dB from the impulse response, by a direct sum with a rotating phasor. */
double measuredDb (const std::vector<double>& response, double frequency)
{
    const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / kRate);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (const double h : response)
    {
        sum += h * phasor;
        phasor *= step;
    }
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (CurveResponse, TotalCurveMatchesTheRenderedImpulse)
{
    const Setting settings[] = {
        { "Bell +9 dB at 1 kHz, Q 1.4", { { "b0_freq", 1000.0f }, { "b0_gain", 9.0f }, { "b0_q", 1.4f } } },
        { "Low Cut 96 dB/oct at 30 Hz",
          { { "b0_type", 3.0f }, { "b0_freq", 30.0f }, { "b0_q", 0.7071f }, { "b0_slope", 7.0f } } },
        { "High Shelf +12 dB at 3 kHz at 50 % gain scale",
          { { "b0_type", 2.0f }, { "b0_freq", 3000.0f }, { "b0_gain", 12.0f }, { "b0_q", 0.8f }, { "gain_scale", 50.0f } } },
        { "Bell -8 dB at 300 Hz on the mid channel",
          { { "b0_freq", 300.0f }, { "b0_gain", -8.0f }, { "b0_q", 2.0f }, { "b0_chan", 3.0f } } },
    };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.what);
        zarvo::test::ProcessorHarness harness;
        harness.set ("b0_used", 1.0f);
        for (const auto& [id, value] : setting.values)
            harness.set (id, value);
        const auto response = renderImpulse (harness);

        view::EqView view (harness.processor);
        ui::CurveDisplay graph (view);
        graph.setSize (1172, 620);
        graph.setInsets (198.0f, 0.0f);
        zarvo::test::snapshot (graph);

        const auto& curves = graph.getCurves();
        int compared = 0;
        for (int i = 0; i < curves.size(); i += 3)
        {
            const double f = curves.frequency (i);
            if (f < 20.0 || f > 20000.0)
                continue;

            EXPECT_NEAR (curves.total()[(size_t) i], measuredDb (response, f), 0.05) << "at " << f << " Hz";
            ++compared;
        }
        EXPECT_GT (compared, 250);
    }
}
