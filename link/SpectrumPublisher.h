#pragma once

#include "LinkLayout.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace kelto::link
{
/** Turns the pre, post and sidechain streams of one instance into the session's 320-point spectra:
    one 8192-point Hann-windowed transform per stream every 2048 samples.

    setSampleRate runs at prepare (message thread, audio stopped); everything else runs on the audio
    thread and neither locks nor allocates. */
class SpectrumPublisher
{
public:
    static constexpr int kOrder = 13;
    static constexpr int kSize = 1 << kOrder;
    static constexpr int kHop = 2048;

    SpectrumPublisher();

    /** Rates below 1000 Hz (or not a number) are taken as 48000. Clears the streams, marks them all
        silent and holds the analysis back for the next kSize samples; the last spectra stay. */
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate; }

    /** Appends the mean of the channels, sample by sample, to the stream and marks it as heard. */
    void push (int stream, const float* const* channels, int numChannels, int numSamples) noexcept;
    void markSilent (int stream) noexcept;

    /** Counts n processed samples; true when that produced new spectra. */
    bool advance (int numSamples) noexcept;

    const std::array<float, kSpectrumPoints>& spectrum (int stream) const noexcept;
    bool hasSpectrum (int stream) const noexcept;

private:
    struct PointMapping
    {
        bool fractional = false;
        int firstBin = 0, lastBin = 0; // bin range (inclusive)
        double position = 0.0;         // fractional bin
    };

    static bool isStream (int stream) noexcept { return stream >= 0 && stream < kStreamCount; }

    void buildPointTable();
    void clearStream (int stream) noexcept;
    void computeSpectrum (int stream) noexcept;
    float binLevel (int bin) const noexcept;
    float pointLevel (const PointMapping& point) const noexcept;

    double sampleRate = 48000.0;
    juce::dsp::FFT fft{kOrder};
    std::array<float, kSize> window{};
    float windowGain = 0.0f;

    struct Stream
    {
        std::array<float, kSize> ring{};
        int writePosition = 0;
        bool hasSpectrum = false;
        bool silent = true;
        std::array<float, kSpectrumPoints> levels{};
    };
    std::array<Stream, kStreamCount> streams;

    int countdown = kSize;
    int counter = 0;

    std::array<float, 2 * kSize> transform{};
    std::array<PointMapping, kSpectrumPoints> points;
};
} // namespace kelto::link
