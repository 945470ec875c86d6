#include "SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
constexpr float kFloorDb = -200.0f;
constexpr float kClearedDb = -120.0f;
constexpr float kSignalDb = -100.0f;
constexpr double kTwoPi = 6.283185307179586476925286766559;
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer() { setOrder (13); }

int SpectrumAnalyzer::orderForResolution (int resolutionIndex) noexcept
{
    // The result is a power-of-two exponent: each resolution step doubles the transform length.
    return kMinOrder + std::clamp (resolutionIndex, 0, 3);
}

float SpectrumAnalyzer::decayForSpeed (int speedIndex) noexcept
{
    static constexpr float decays[] = { 6.0f, 12.0f, 24.0f, 48.0f, 120.0f };
    return decays[std::clamp (speedIndex, 0, 4)];
}

void SpectrumAnalyzer::addReader() noexcept
{
    // The reading side of each queue may skip to its writing end at any time.
    for (auto& source : sources)
        source.readPosition.store (source.writePosition.load (std::memory_order_acquire), std::memory_order_release);
    readers.fetch_add (1, std::memory_order_relaxed);
}

void SpectrumAnalyzer::removeReader() noexcept
{
    readers.fetch_sub (1, std::memory_order_relaxed);
}

void SpectrumAnalyzer::pushSamples (int sourceIndex, const float* const* channels, int numChannels,
                                    int numSamples) noexcept
{
    if (sourceIndex < 0 || sourceIndex >= kNumSources || numChannels < 1 || numSamples < 1)
        return;

    auto& source = sources[static_cast<size_t> (sourceIndex)];
    // Acquire pairs with the release in update, so a slot is reused only after its sample has been
    // copied out.
    const int read = source.readPosition.load (std::memory_order_acquire);
    const int write = source.writePosition.load (std::memory_order_relaxed);
    const int free = read - write + (write >= read ? kQueueSize : 0);
    // One slot stays empty because equal positions mean an empty queue. In a queue of 8 with read
    // at 2 and write at 5, 5 slots are free and 4 may be filled. Samples that do not fit are
    // dropped from the end of the block.
    const int n = std::min (free - 1, numSamples);
    const float scale = 1.0f / static_cast<float> (numChannels);

    float* queue = source.queue.data();
    for (int i = 0, position = write; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];
        queue[position] = sum * scale;
        // The mask wraps correctly only while the queue size is a power of two.
        position = (position + 1) & (kQueueSize - 1);
    }

    // Release publishes the samples written above before update can see the new position.
    source.writePosition.store ((write + std::max (n, 0)) & (kQueueSize - 1), std::memory_order_release);
}

void SpectrumAnalyzer::setOrder (int newOrder)
{
    newOrder = std::clamp (newOrder, kMinOrder, kMaxOrder);
    if (newOrder == order && fft.isPlanned (order))
        return;

    order = newOrder;
    size = 1 << order;
    fft.planUpTo (order);

    window.resize (static_cast<size_t> (size));
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
    {
        window[static_cast<size_t> (i)] =
            static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * i / (size - 1)));
        sum += window[static_cast<size_t> (i)];
    }
    windowGain = static_cast<float> (2.0 / sum);

    samples.allocate (static_cast<size_t> (size));
    bins.allocate (static_cast<size_t> (size + 2));
    frameMax.assign (static_cast<size_t> (size), 0.0f);
    for (auto& source : sources)
    {
        source.ring.assign (static_cast<size_t> (size), 0.0f);
        source.ringPosition = 0;
        source.samplesSinceFrame = 0;
        source.zeroRun = size;
        source.display.assign (static_cast<size_t> (size / 2), kClearedDb);
        source.hasSignal = false;
    }
}

// What makeFrame makes of a bin with no magnitude.
float SpectrumAnalyzer::silentBinDb() noexcept
{
    // This gives −180 dB. The 1.0e-9 must match the offset in makeFrame, or silence would show a
    // different level depending on which path produced it.
    static const float level = std::max (20.0f * std::log10 (1.0e-9f), kFloorDb);
    return level;
}

void SpectrumAnalyzer::makeFrame (Source& source)
{
    double* windowed = samples.data();
    for (int j = 0; j < size; ++j)
        windowed[j] = source.ring[static_cast<size_t> ((source.ringPosition + j) & (size - 1))]
                      * window[static_cast<size_t> (j)];

    fft.forward (order, windowed, bins.data());

    const double* spectrum = bins.data();
    for (int j = 0; j < size / 2; ++j)
    {
        const auto re = static_cast<float> (spectrum[2 * j]);
        const auto im = static_cast<float> (spectrum[2 * j + 1]);
        float db = 20.0f * std::log10 (std::sqrt (re * re + im * im) * windowGain + 1.0e-9f);
        if (!(db > kFloorDb)) // NaN from non-finite input must not stick in the display
            db = kFloorDb;
        frameMax[static_cast<size_t> (j)] = std::max (frameMax[static_cast<size_t> (j)], db);
    }
}

void SpectrumAnalyzer::applyFrameToDisplay (Source& source, bool made, double elapsedSeconds)
{
    // Nothing is ever shown below the floor, so without a frame each bin only falls towards it.
    const auto fall = static_cast<float> (decayDbPerSecond * elapsedSeconds);
    float* shown = source.display.data();
    const float* frame = frameMax.data();
    bool anyAbove = false;

    if (made)
        for (int j = 0; j < size / 2; ++j)
        {
            const float fallen = std::max (shown[j] - fall, kFloorDb);
            shown[j] = frame[j] > shown[j] ? frame[j] : fallen;
            anyAbove |= shown[j] > kSignalDb;
        }
    else
        for (int j = 0; j < size / 2; ++j)
        {
            shown[j] = std::max (shown[j] - fall, kFloorDb);
            anyAbove |= shown[j] > kSignalDb;
        }

    source.hasSignal = anyAbove;
}

// The zero run after a run of new samples: its trailing zeros, or the old run grown by all of it.
int SpectrumAnalyzer::extendZeroRun (int zeroRun, const float* samples, int count, int limit) noexcept
{
    int trailing = 0;
    while (trailing < count && samples[count - 1 - trailing] == 0.0f)
        ++trailing;
    return trailing == count ? std::min (zeroRun + count, limit) : trailing;
}

// A frame is due every hop of new samples. While frozen the count stops at one hop, so a freeze of any
// length makes a frame with the first sample after it and the count cannot overflow; hops that piled
// up make one frame. Returns whether a frame is due.
bool SpectrumAnalyzer::countSamplesSinceFrame (int& sinceFrame, int count, int hop) const noexcept
{
    if (count <= 0)
        return false;
    if (frozen)
    {
        sinceFrame = std::min (sinceFrame + count, hop);
        return false;
    }
    // A count held at a hop by a freeze makes its frame with the first new sample.
    const int counted = sinceFrame >= hop ? count - 1 : sinceFrame + count;
    const bool due = sinceFrame >= hop || counted >= hop;
    sinceFrame = counted % hop;
    return due;
}

void SpectrumAnalyzer::update (int sourceIndex, double elapsedSeconds)
{
    if (sourceIndex < 0 || sourceIndex >= kNumSources || !fft.isPlanned (order))
        return;

    auto& source = sources[static_cast<size_t> (sourceIndex)];
    const int write = source.writePosition.load (std::memory_order_acquire);
    int read = source.readPosition.load (std::memory_order_relaxed);
    const int available = (write - read) & (kQueueSize - 1);

    // The new samples go into the ring in runs that neither the queue nor the ring wraps inside.
    for (int left = available; left > 0;)
    {
        const int run = std::min ({ left, kQueueSize - read, size - source.ringPosition });
        const float* from = source.queue.data() + read;
        std::copy (from, from + run, source.ring.data() + source.ringPosition);
        source.zeroRun = extendZeroRun (source.zeroRun, from, run, size);
        source.ringPosition = (source.ringPosition + run) & (size - 1);
        read = (read + run) & (kQueueSize - 1);
        left -= run;
    }

    const bool made = countSamplesSinceFrame (source.samplesSinceFrame, available, size / 4);

    source.readPosition.store (read, std::memory_order_release);

    // Hops that piled up while the message thread was away make one frame, from the newest
    // samples: a tick costs one transform however long the thread was busy.
    // A window of nothing but zeros (a host playing silence, an unconnected input) transforms to
    // nothing in every bin, which makeFrame shows as its level of no magnitude: no transform
    // needed to know it.
    if (made && source.zeroRun >= size)
        std::fill (frameMax.begin(), frameMax.begin() + size / 2, silentBinDb());
    else if (made)
    {
        std::fill (frameMax.begin(), frameMax.end(), kFloorDb);
        makeFrame (source);
    }

    if (!frozen)
        applyFrameToDisplay (source, made, elapsedSeconds);
}

float SpectrumAnalyzer::levelAt (int sourceIndex, double lowHz, double highHz) const noexcept
{
    const double rate = getSampleRate();
    if (sourceIndex < 0 || sourceIndex >= kNumSources || size == 0 || rate <= 0.0)
        return kFloorDb;

    const auto& display = sources[static_cast<size_t> (sourceIndex)].display;
    return levelOverBins (display.data(), size, rate, lowHz, highHz);
}

float SpectrumAnalyzer::levelOverBins (const float* bins, int transformSize, double rate, double lowHz,
                                       double highHz) noexcept
{
    // Frequencies become fractional bin positions: with 8192 points at 48 kHz, 100 Hz is 17.07 and
    // 200 Hz is 34.13.
    const double a = transformSize * lowHz / rate;
    const double b = transformSize * highHz / rate;
    const int last = transformSize / 2 - 1;

    // A range at least one bin wide returns its loudest bin, rounded outwards: 100 to 200 Hz
    // searches bins 17 to 35. A narrower one is interpolated at its centre, so neighbouring narrow
    // ranges give a smooth curve instead of steps.
    if (b - a >= 1.0)
    {
        const int from = std::clamp (static_cast<int> (std::floor (a)), 0, last);
        const int to = std::clamp (static_cast<int> (std::ceil (b)), 0, last);
        if (from > to)
            return kFloorDb;
        return *std::max_element (bins + from, bins + to + 1);
    }

    // Catmull-Rom through the four bins around the centre.
    const double p = 0.5 * (a + b);
    const int k = std::clamp (static_cast<int> (std::floor (p)), 0, last);
    const double t = p - k;
    // Past either end the outermost bin is repeated, which keeps the reads inside the array.
    const double y0 = bins[std::max (k - 1, 0)];
    const double y1 = bins[k];
    const double y2 = bins[std::min (k + 1, last)];
    const double y3 = bins[std::min (k + 2, last)];
    // The curve passes through the bins themselves but can overshoot between them: −80, −20, −20,
    // −80 at t = 0.5 gives −12.5.
    return static_cast<float> (0.5 * (2.0 * y1 + (y2 - y0) * t + (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3) * t * t
                                      + (3.0 * y1 - y0 - 3.0 * y2 + y3) * t * t * t));
}
} // namespace kelto::dsp
