#pragma once

#include "AlignedBuffer.h"
#include "RealFft.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kelto::dsp
{
/** Display spectra of the plug-in's input (pre), output (post) and sidechain. The audio thread only
    mixes to mono and copies into a lock-free queue per source; windowing, transforms and the
    display's rise and fall happen on the message thread in update, and only while something asks. */
class SpectrumAnalyzer
{
public:
    static constexpr int kNumSources = 3; // 0 pre, 1 post, 2 sidechain
    static constexpr int kQueueSize = 65536;
    static constexpr int kMinOrder = 11;
    static constexpr int kMaxOrder = 14;

    SpectrumAnalyzer();

    /** Message thread: a display starts or stops reading the spectra. The processor feeds the
        analyser only while one does; a new reader starts from the samples that arrive after it,
        as whatever the queues still hold is from before. */
    void addReader() noexcept;
    void removeReader() noexcept;
    bool isRead() const noexcept { return readers.load (std::memory_order_relaxed) > 0; }

    /** Audio thread: the mean of the channels goes into the source's queue; what does not fit is
        dropped. Nothing happens for fewer than one channel or sample. */
    void pushSamples (int source, const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Message thread: the FFT order, clamped to 11..14. A new order rebuilds the transform and
        clears the rings and displays; the queues keep their samples. */
    void setOrder (int order);

    /** Message thread: works through the source's queue and, when a quarter transform or more
        came in since the last frame, makes one frame from the newest samples (however many
        quarters piled up); the display rises to it or falls at decayDbPerSecond. */
    void update (int source, double elapsedSeconds);

    /** Message thread: the display level in dB over [lowHz, highHz]: the largest bin when the range
        spans a bin or more, otherwise a spline through the bins at its centre. */
    float levelAt (int source, double lowHz, double highHz) const noexcept;

    /** The same reading over any display of transformSize / 2 levels in dB, one per bin of a
        transform of that size at that rate. */
    static float levelOverBins (const float* bins, int transformSize, double rate, double lowHz,
                                double highHz) noexcept;

    /** The choice index of "an_res" → FFT order; of "an_speed" → fall in dB per second. */
    static int orderForResolution (int resolutionIndex) noexcept;
    static float decayForSpeed (int speedIndex) noexcept;

    /** Set at prepare, on the host's thread, while an editor may be reading the spectra. */
    void setSampleRate (double rate) noexcept { sampleRate.store (rate, std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getOrder() const noexcept { return order; }
    int getSize() const noexcept { return size; }
    bool hasSignal (int source) const noexcept { return sources[static_cast<size_t> (source)].hasSignal; }
    const std::vector<float>& getDisplay (int source) const noexcept { return sources[static_cast<size_t> (source)].display; }

    /** Samples taken from the source's queue since its last frame; never more than one hop. */
    int samplesSinceFrame (int source) const noexcept
    {
        return sources[static_cast<size_t> (source)].samplesSinceFrame;
    }

    float decayDbPerSecond = 24.0f;
    bool frozen = false;

private:
    struct Source
    {
        std::vector<float> queue = std::vector<float> (kQueueSize);
        std::atomic<int> readPosition { 0 }, writePosition { 0 };
        std::vector<float> ring;
        int ringPosition = 0;
        int samplesSinceFrame = 0;
        int zeroRun = 0; // the newest samples of the ring that are zero, up to its size
        std::vector<float> display;
        bool hasSignal = false;
    };

    void makeFrame (Source& source);
    static int extendZeroRun (int zeroRun, const float* samples, int count, int limit) noexcept;
    bool countSamplesSinceFrame (int& sinceFrame, int count, int hop) const noexcept;
    static float silentBinDb() noexcept;
    void applyFrameToDisplay (Source& source, bool made, double elapsedSeconds);

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> readers { 0 };
    int order = 0;
    int size = 0;
    RealFft fft;                  // planned up to the order in use, on the message thread
    AlignedBuffer samples, bins;  // one frame's windowed samples and its spectrum
    std::vector<float> window, frameMax;
    float windowGain = 1.0f;
    std::array<Source, kNumSources> sources;
};
} // namespace kelto::dsp
