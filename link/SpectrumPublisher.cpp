#include "SpectrumPublisher.h"

#include "dsp/ProcessorFeatures.h"
#include "dsp/SimdPair.h"

#include <algorithm>
#include <cmath>

namespace kelto::link
{
namespace
{
constexpr double kLowestFrequency = 10.0;
constexpr double kFrequencySpan = 3000.0; // 10 Hz .. 30 kHz
constexpr int kTopBin = SpectrumPublisher::kSize / 2;

// Spaced evenly in pitch: k = 0 gives 10 Hz, 160 about 548 Hz and 320 gives 30 kHz. Fractional k
// is allowed, for the middle of a point.
double pointFrequency (double k)
{
    return kLowestFrequency * std::pow (kFrequencySpan, k / kSpectrumPoints);
}
} // namespace

SpectrumPublisher::SpectrumPublisher()
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        window.data(), window.size(), juce::dsp::WindowingFunction<float>::hann, false);
    // About 4096, since a Hann window averages one half. A sine's amplitude is split between
    // positive and negative frequencies, hence the 2 below.
    double sum = 0.0;
    for (float w : window)
        sum += w;
    // Scales the magnitude of a full-scale sine at a bin centre to 1 (0 dB).
    windowGain = static_cast<float> (2.0 / sum);

    fft.planUpTo (kOrder);
    frame.allocate (kSize);
    // Real and imaginary parts of bins 0 to 4096, that is 4097 pairs.
    bins.allocate (kSize + 2);

    for (auto& stream : streams)
        stream.levels.fill (kSilentLevel);

    setSampleRate (48000.0);
}

void SpectrumPublisher::setSampleRate (double rate)
{
    sampleRate = rate >= 1000.0 ? rate : 48000.0; // also catches NaN
    buildPointTable();

    for (auto& stream : streams)
    {
        clearStream (stream);
        stream.silent = true;
        stream.pending = false;
    }
    // Keeps the cleared ring's zeros out of the first window.
    countdown = kSize;
    counter = 0;
    analysing = false;
}

void SpectrumPublisher::buildPointTable()
{
    const double binWidth = sampleRate / kSize;
    for (int k = 0; k < kSpectrumPoints; ++k)
    {
        const double lo = pointFrequency (k);
        const double hi = pointFrequency (k + 1);
        auto& point = points[static_cast<size_t> (k)];

        // At 48 kHz a bin is 5.86 Hz wide, so points below about 231 Hz are narrower than a bin
        // and are interpolated. Point 0 sits at position 1.73, between bins 1 and 2.
        point.fractional = (hi - lo) / binWidth < 1.0;
        if (point.fractional)
        {
            point.position = pointFrequency (k + 0.5) / binWidth;
        }
        else
        {
            // Bins whose centres lie within the point: at 48 kHz point 160 spans positions 93.48
            // to 95.85 and takes bins 94 and 95.
            point.firstBin = static_cast<int> (std::ceil (lo / binWidth));
            point.lastBin = std::max (point.firstBin, static_cast<int> (std::floor (hi / binWidth)));
        }
    }
}

void SpectrumPublisher::clearStream (Stream& stream) noexcept
{
    // Spares a stream that stays silent from refilling its ring at each hop. Clearing destroys a
    // waiting window, so callers have none pending or drop it straight after.
    if (!stream.ringClear)
        stream.ring.fill (0.0f);
    stream.ringClear = true;
    stream.writePosition = 0;
}

//==============================================================================
void SpectrumPublisher::push (int stream, const float* const* channels, int numChannels,
                              int numSamples) noexcept
{
    if (!isStream (stream) || channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;
    // Checked before anything is written, so a rejected block leaves the stream unchanged and
    // unheard.
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return;

    auto& s = streams[static_cast<size_t> (stream)];

    // Blocks of several thousand samples could overwrite a window still waiting for its transform.
    if (s.pending && s.pushedSinceWindowEnd + numSamples > kRingSize - kSize)
        computeSpectrum (s);

    // Only the last ring's worth of a longer block can stay.
    const int skipped = std::max (0, numSamples - kRingSize);
    // Moves on as if the skipped samples had been written; a block of 20000 skips 3616.
    s.writePosition = (s.writePosition + skipped) & kRingMask;
    for (int done = skipped; done < numSamples;)
    {
        // Stops at the ring's end, so a block takes at most two runs.
        const int run = std::min (numSamples - done, kRingSize - s.writePosition);
        appendMean (s, channels, numChannels, done, run);
        s.writePosition = (s.writePosition + run) & kRingMask;
        done += run;
    }

    // Capped because it would otherwise keep growing while no new window resets it.
    s.pushedSinceWindowEnd = std::min (s.pushedSinceWindowEnd + numSamples, kRingSize);
    s.ringClear = false;
    s.silent = false;
}

namespace
{
KELTO_DSP_INLINE void stereoMeanLoop (float* __restrict out, const float* __restrict left,
                                      const float* __restrict right, float scale, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = (0.0f + left[i] + right[i]) * scale;
}

// The streams fill on every block whether or not anybody looks, so the stereo mean is compiled a second
// time for processors with 256-bit registers.
KELTO_DSP_TWICE (stereoMean, void, (float* out, const float* left, const float* right, float scale, int numSamples),
                 (out, left, right, scale, numSamples))
} // namespace

// One unbroken run of the ring. The sum starts from 0 and adds the channels in order, then scales,
// exactly as the analysis has always formed the mean.
void SpectrumPublisher::appendMean (Stream& s, const float* const* channels, int numChannels, int offset,
                                    int numSamples) noexcept
{
    float* __restrict out = s.ring.data() + s.writePosition;
    const float scale = 1.0f / static_cast<float> (numChannels);
    if (numChannels == 1)
    {
        const float* __restrict in = channels[0] + offset;
        for (int i = 0; i < numSamples; ++i)
            out[i] = (0.0f + in[i]) * scale;
        return;
    }
    if (numChannels == 2)
    {
        stereoMean (out, channels[0] + offset, channels[1] + offset, scale, numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][offset + i];
        out[i] = sum * scale;
    }
}

// Takes effect at the next hop, and a later push before then cancels it.
void SpectrumPublisher::markSilent (int stream) noexcept
{
    if (isStream (stream))
        streams[static_cast<size_t> (stream)].silent = true;
}

//==============================================================================
bool SpectrumPublisher::advance (int numSamples, bool wanted) noexcept
{
    if (numSamples <= 0)
        return false;

    if (!wanted)
    {
        analysing = false;
        for (auto& stream : streams)
            stream.pending = false;
    }

    // Lowered before the hop test, so a hop ending exactly on sample 8192 can already be analysed.
    if (countdown > 0)
        countdown -= std::min (numSamples, countdown);
    counter += std::min (numSamples, kHop);

    if (counter >= kHop)
    {
        // Any excess is dropped, not carried over: blocks of 1500 samples close a hop every 3000.
        counter = 0;
        if (countdown <= 0)
        {
            if (!wanted)
                clearSilentStreams();
            else if (!analysing)
                startAnalysis();
            // Otherwise blocks of a hop or longer still work through the last hop's windows, and this
            // hop is left out.
        }

        // Each stream has to be pushed again during the next hop to count as heard.
        for (auto& stream : streams)
            stream.silent = true;
    }

    if (!analysing)
        return false;

    // May find nothing, when all streams were silent or push already made the last transform; the
    // hop is still reported.
    transformNextPending();
    if (anyPending())
        return false;

    analysing = false;
    return true;
}

// The windows of this hop: every stream heard since the last hop keeps its ring as it is now until
// its transform is made; a silent one is cleared and reads -200 at once.
void SpectrumPublisher::startAnalysis() noexcept
{
    for (auto& stream : streams)
    {
        // Set before the transform is made; until then spectrum still returns the earlier levels.
        stream.hasSpectrum = !stream.silent;
        if (stream.silent)
        {
            stream.levels.fill (kSilentLevel);
            clearStream (stream);
            continue;
        }

        stream.pending = true;
        // Remembered separately because push keeps moving writePosition while the window waits.
        stream.windowEnd = stream.writePosition;
        stream.pushedSinceWindowEnd = 0;
    }
    analysing = true;
}

// Keeps old audio out of the first window once spectra are wanted again; the levels stay as they
// are.
void SpectrumPublisher::clearSilentStreams() noexcept
{
    for (auto& stream : streams)
        if (stream.silent)
            clearStream (stream);
}

bool SpectrumPublisher::transformNextPending() noexcept
{
    for (auto& stream : streams)
        if (stream.pending)
        {
            computeSpectrum (stream);
            return true;
        }
    return false;
}

bool SpectrumPublisher::anyPending() const noexcept
{
    return std::any_of (streams.begin(), streams.end(), [] (const Stream& s) { return s.pending; });
}

void SpectrumPublisher::computeSpectrum (Stream& s) noexcept
{
    // Oldest sample first: the window is the kSize samples before its end.
    double* samples = frame.data();
    // The mask also wraps negative starts: a window ending at 2048 starts at 10240, reads 6144
    // samples to the ring's end and the other 2048 from its beginning.
    const int start = (s.windowEnd - kSize) & kRingMask;
    const int first = std::min (kSize, kRingSize - start);
    for (int j = 0; j < first; ++j)
        samples[j] = static_cast<double> (s.ring[static_cast<size_t> (start + j)] * window[static_cast<size_t> (j)]);
    for (int j = first; j < kSize; ++j)
        samples[j] = static_cast<double> (s.ring[static_cast<size_t> (j - first)] * window[static_cast<size_t> (j)]);

    fft.forward (kOrder, samples, bins.data());

    for (int k = 0; k < kSpectrumPoints; ++k)
        s.levels[static_cast<size_t> (k)] = pointLevel (points[static_cast<size_t> (k)]);

    s.pending = false;
    ++transformCount;
}

// The level of a bin's magnitude; squared magnitudes are compared first, so that a point that spans
// many bins takes one logarithm.
float SpectrumPublisher::binLevel (int bin) const noexcept
{
    if (bin < 0 || bin > kTopBin)
        return kSilentLevel;
    return rangeLevel (bin, bin);
}

float SpectrumPublisher::rangeLevel (int first, int last) const noexcept
{
    const double* pairs = bins.data();
    double largest = 0.0;
    for (int bin = first; bin <= last; ++bin)
    {
        const double re = pairs[2 * bin];
        const double im = pairs[2 * bin + 1];
        largest = std::max (largest, re * re + im * im);
    }
    const auto magnitude = static_cast<float> (std::sqrt (largest));
    // The small offset avoids the logarithm of zero and puts the floor at -200 dB.
    return 20.0f * std::log10 (magnitude * windowGain + 1e-10f);
}

float SpectrumPublisher::pointLevel (const PointMapping& point) const noexcept
{
    if (point.fractional)
    {
        // Interpolates in decibels, not in magnitude: position 1.73 lies 73% of the way from bin
        // 1's level to bin 2's.
        const double below = std::floor (point.position);
        const int bin = static_cast<int> (below);
        const float a = binLevel (bin);
        const float b = binLevel (bin + 1);
        return a + (b - a) * static_cast<float> (point.position - below);
    }

    // Points above half the sample rate have no bins: at 48 kHz the last point starts at bin 4994,
    // beyond 4096, and reads as silent.
    const int first = std::max (point.firstBin, 0);
    const int last = std::min (point.lastBin, kTopBin);
    if (first > last)
        return kSilentLevel;
    return rangeLevel (first, last);
}

// An invalid index yields stream 0's levels, as a reference must name something; hasSpectrum
// returns false for it.
const std::array<float, kSpectrumPoints>& SpectrumPublisher::spectrum (int stream) const noexcept
{
    return streams[static_cast<size_t> (isStream (stream) ? stream : 0)].levels;
}

bool SpectrumPublisher::hasSpectrum (int stream) const noexcept
{
    return isStream (stream) && streams[static_cast<size_t> (stream)].hasSpectrum;
}
} // namespace kelto::link
