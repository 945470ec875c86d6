// Signals, measurements and a plain reference filter shared by the engine's tests.
#pragma once

#include "dsp/EqEngine.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace kelto::dsp::test
{
inline constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, double amplitude)
{
    std::vector<float> x (static_cast<std::size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        x[static_cast<std::size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * kPi * frequency * i / sampleRate));
    return x;
}

/** Complex amplitude of the component at frequency over [start, start + length), which should hold a whole
    number of its periods. */
inline std::complex<double> toneAmplitude (const std::vector<float>& x, double frequency, double sampleRate,
                                           int start, int length)
{
    std::complex<double> sum;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (x[static_cast<std::size_t> (i)]) *
               std::polar (1.0, -2.0 * kPi * frequency * i / sampleRate);
    return 2.0 * sum / static_cast<double> (length);
}

inline double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

/** The cascade's complex response at one frequency. */
inline std::complex<double> cascadeResponse (const BiquadCascade& cascade, double frequency,
                                             double sampleRate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * frequency / sampleRate);
    std::complex<double> h = 1.0;
    for (int k = 0; k < cascade.count; ++k)
    {
        const Biquad& s = cascade.sections[static_cast<std::size_t> (k)];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    }
    return h;
}

/** Transposed direct form II, written out plainly, as the engine is expected to compute it. */
struct ReferenceSection
{
    Biquad c;
    double z1 = 0.0;
    double z2 = 0.0;

    double tick (double x)
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

/** The engine over stereo (or mono) signals in host blocks of blockSize samples. */
inline void processBlocks (EqEngine& engine, std::vector<float>& left, std::vector<float>* right,
                           int blockSize, float* monoTap = nullptr,
                           const std::vector<float>* sidechain = nullptr)
{
    const int total = static_cast<int> (left.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        float* channels[2] = {left.data() + start, right != nullptr ? right->data() + start : nullptr};
        const float* sc[1] = {sidechain != nullptr ? sidechain->data() + start : nullptr};
        engine.process (channels, right != nullptr ? 2 : 1, n, sidechain != nullptr ? sc : nullptr,
                        sidechain != nullptr ? 1 : 0, nullptr,
                        monoTap != nullptr ? monoTap + start : nullptr);
    }
}

inline BandSettings bandOf (FilterType type, double frequency, double gain, double q, int slope = 3,
                            ChannelMode channel = ChannelMode::stereo)
{
    BandSettings s;
    s.active = true;
    s.type = static_cast<std::uint8_t> (type);
    s.frequency = frequency;
    s.gain = gain;
    s.q = q;
    s.slope = slope;
    s.channel = static_cast<std::uint8_t> (channel);
    return s;
}

/** The design the engine arrives at once a band's settings have settled: its smoothers hold log2 of the
    frequency and Q, so those pass through log2 and back. */
inline BiquadCascade settledDesign (const BandSettings& s, double sampleRate, double gainScale = 1.0)
{
    FilterSpec spec;
    spec.type = static_cast<FilterType> (s.type);
    spec.frequency = std::exp2 (std::log2 (clampBandFrequency (s.frequency, sampleRate)));
    spec.gain = gainScale * s.gain;
    spec.q = std::exp2 (std::log2 (std::min (std::max (s.q, 0.025), 40.0)));
    spec.slope = s.slope;
    return designBandFilter (spec, sampleRate);
}
} // namespace kelto::dsp::test
