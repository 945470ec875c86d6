#include "SpectrumPublisher.h"

#include <algorithm>
#include <cmath>

namespace kelto::link
{
namespace
{
constexpr double kLowestFrequency = 10.0;
constexpr double kFrequencySpan = 3000.0; // 10 Hz .. 30 kHz
constexpr int kTopBin = SpectrumPublisher::kSize / 2;

double pointFrequency (double k)
{
    return kLowestFrequency * std::pow (kFrequencySpan, k / kSpectrumPoints);
}
} // namespace

SpectrumPublisher::SpectrumPublisher()
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        window.data(), window.size(), juce::dsp::WindowingFunction<float>::hann, false);
    double sum = 0.0;
    for (float w : window)
        sum += w;
    // Scales the magnitude of a full-scale sine at a bin centre to 1 (0 dB).
    windowGain = static_cast<float> (2.0 / sum);

    for (auto& stream : streams)
        stream.levels.fill (kSilentLevel);

    setSampleRate (48000.0);
}

void SpectrumPublisher::setSampleRate (double rate)
{
    sampleRate = rate >= 1000.0 ? rate : 48000.0; // also catches NaN
    buildPointTable();

    for (int s = 0; s < kStreamCount; ++s)
    {
        clearStream (s);
        streams[static_cast<size_t> (s)].silent = true;
    }
    countdown = kSize;
    counter = 0;
}

void SpectrumPublisher::buildPointTable()
{
    const double binWidth = sampleRate / kSize;
    for (int k = 0; k < kSpectrumPoints; ++k)
    {
        const double lo = pointFrequency (k);
        const double hi = pointFrequency (k + 1);
        auto& point = points[static_cast<size_t> (k)];

        point.fractional = (hi - lo) / binWidth < 1.0;
        if (point.fractional)
        {
            point.position = pointFrequency (k + 0.5) / binWidth;
        }
        else
        {
            point.firstBin = static_cast<int> (std::ceil (lo / binWidth));
            point.lastBin = std::max (point.firstBin, static_cast<int> (std::floor (hi / binWidth)));
        }
    }
}

void SpectrumPublisher::clearStream (int stream) noexcept
{
    auto& s = streams[static_cast<size_t> (stream)];
    s.ring.fill (0.0f);
    s.writePosition = 0;
}

void SpectrumPublisher::push (int stream, const float* const* channels, int numChannels,
                              int numSamples) noexcept
{
    if (!isStream (stream) || channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return;

    auto& s = streams[static_cast<size_t> (stream)];
    const float scale = 1.0f / static_cast<float> (numChannels);
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];

        s.ring[static_cast<size_t> (s.writePosition)] = sum * scale;
        s.writePosition = (s.writePosition + 1) & (kSize - 1);
    }
    s.silent = false;
}

void SpectrumPublisher::markSilent (int stream) noexcept
{
    if (isStream (stream))
        streams[static_cast<size_t> (stream)].silent = true;
}

bool SpectrumPublisher::advance (int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    if (countdown > 0)
        countdown -= std::min (numSamples, countdown);
    counter += std::min (numSamples, kHop);
    if (counter < kHop)
        return false;

    counter = 0;
    if (countdown <= 0)
    {
        for (int s = 0; s < kStreamCount; ++s)
        {
            auto& stream = streams[static_cast<size_t> (s)];
            stream.hasSpectrum = !stream.silent;
            if (stream.silent)
            {
                stream.levels.fill (kSilentLevel);
                clearStream (s);
            }
            else
            {
                computeSpectrum (s);
            }
        }
    }

    for (auto& stream : streams)
        stream.silent = true;
    return countdown <= 0;
}

void SpectrumPublisher::computeSpectrum (int stream) noexcept
{
    auto& s = streams[static_cast<size_t> (stream)];

    // Oldest sample first: the ring's write position is where the oldest one sits.
    const auto split = static_cast<size_t> (s.writePosition);
    std::copy (s.ring.begin() + static_cast<std::ptrdiff_t> (split), s.ring.end(), transform.begin());
    std::copy (s.ring.begin(), s.ring.begin() + static_cast<std::ptrdiff_t> (split),
               transform.begin() + static_cast<std::ptrdiff_t> (kSize - split));
    juce::FloatVectorOperations::multiply (transform.data(), window.data(), kSize);
    std::fill (transform.begin() + kSize, transform.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (transform.data(), true);

    for (int k = 0; k < kSpectrumPoints; ++k)
        s.levels[static_cast<size_t> (k)] = pointLevel (points[static_cast<size_t> (k)]);
}

float SpectrumPublisher::binLevel (int bin) const noexcept
{
    if (bin < 0 || bin > kTopBin)
        return kSilentLevel;
    return 20.0f * std::log10 (transform[static_cast<size_t> (bin)] * windowGain + 1e-10f);
}

float SpectrumPublisher::pointLevel (const PointMapping& point) const noexcept
{
    if (point.fractional)
    {
        const double below = std::floor (point.position);
        const int bin = static_cast<int> (below);
        const float a = binLevel (bin);
        const float b = binLevel (bin + 1);
        return a + (b - a) * static_cast<float> (point.position - below);
    }

    const int first = std::max (point.firstBin, 0);
    const int last = std::min (point.lastBin, kTopBin);
    if (first > last)
        return kSilentLevel;

    // The loudest bin: dB is monotonic in the magnitude, so compare magnitudes.
    int loudest = first;
    for (int bin = first + 1; bin <= last; ++bin)
        if (transform[static_cast<size_t> (bin)] > transform[static_cast<size_t> (loudest)])
            loudest = bin;
    return binLevel (loudest);
}

const std::array<float, kSpectrumPoints>& SpectrumPublisher::spectrum (int stream) const noexcept
{
    return streams[static_cast<size_t> (isStream (stream) ? stream : 0)].levels;
}

bool SpectrumPublisher::hasSpectrum (int stream) const noexcept
{
    return isStream (stream) && streams[static_cast<size_t> (stream)].hasSpectrum;
}
} // namespace kelto::link
