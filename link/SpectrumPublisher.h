#pragma once

#include "LinkLayout.h"
#include "dsp/AlignedBuffer.h"
#include "dsp/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace kelto::link
{
/** Turns the pre, post and sidechain streams of one instance into the session's 320-point spectra:
    one 8192-point Hann-windowed transform per stream every 2048 samples.

    The windows of all streams end together at each hop. Their transforms are spread over the calls
    to advance that follow, at most one per call, and the spectra are reported together once the last
    of them is made, so that no audio block pays for more than one transform. While nobody looks
    (advance is told so) nothing is analysed or reported; the streams keep filling, so the first
    spectra after that come within a hop.

    Construction and setSampleRate run on the message thread (they plan the transform); everything
    else runs on the audio thread and neither locks nor allocates. */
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

    /** Counts n processed samples and makes at most one transform; true when that completed new
        spectra. With wanted false nothing is analysed and windows not yet transformed are dropped. */
    bool advance (int numSamples, bool wanted = true) noexcept;

    const std::array<float, kSpectrumPoints>& spectrum (int stream) const noexcept;
    bool hasSpectrum (int stream) const noexcept;

    /** Transforms made since construction. */
    int getTransformCount() const noexcept { return transformCount; }

private:
    // A window must outlive its hop until its transform is made: the rings hold two windows' worth.
    static constexpr int kRingSize = 2 * kSize;
    static constexpr int kRingMask = kRingSize - 1;

    struct PointMapping
    {
        bool fractional = false;
        int firstBin = 0, lastBin = 0; // bin range (inclusive)
        double position = 0.0;         // fractional bin
    };

    struct Stream
    {
        std::array<float, kRingSize> ring{};
        int writePosition = 0;
        bool ringClear = true;
        bool hasSpectrum = false;
        bool silent = true;

        bool pending = false;         // its window is waiting for its transform
        int windowEnd = 0;            // ring position just after the window
        int pushedSinceWindowEnd = 0; // how far new samples have run past the window

        std::array<float, kSpectrumPoints> levels{};
    };

    static bool isStream (int stream) noexcept { return stream >= 0 && stream < kStreamCount; }

    void buildPointTable();
    void clearStream (Stream& stream) noexcept;
    void startAnalysis() noexcept;
    void clearSilentStreams() noexcept;
    bool transformNextPending() noexcept;
    bool anyPending() const noexcept;
    void appendMean (Stream& stream, const float* const* channels, int numChannels, int offset,
                     int numSamples) noexcept;
    void computeSpectrum (Stream& stream) noexcept;
    float binLevel (int bin) const noexcept;
    float rangeLevel (int first, int last) const noexcept;
    float pointLevel (const PointMapping& point) const noexcept;

    double sampleRate = 48000.0;
    dsp::RealFft fft;
    dsp::AlignedBuffer frame, bins;
    std::array<float, kSize> window{};
    float windowGain = 0.0f;

    std::array<Stream, kStreamCount> streams;

    int countdown = kSize;
    int counter = 0;
    bool analysing = false; // windows taken at the last hop still wait for transforms
    int transformCount = 0;

    std::array<PointMapping, kSpectrumPoints> points;
};
} // namespace kelto::link
