/*
 * Averages overlapping windowed transforms of two whole signals into one level per bin, then
 * answers queries by frequency range from those stored levels. The constructor does all the
 * transform work, so later queries only read. A row counts as having signal once one bin exceeds a
 * threshold, and a row without signal answers with the floor level.
 */
#include "FileSpectra.h"

#include "dsp/SpectrumAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace zarvo::cli
{
namespace
{
constexpr int kHop = FileSpectra::kSize / 4;
constexpr float kFloorDb = -200.0f;
// Silence leaves averageLevels at -180 dB, which is 20 log10 (1e-9), well below this threshold.
constexpr float kSignalDb = -100.0f;
constexpr int kPreRow = 0, kPostRow = 1;

// The channel mean of one frame starting at a sample, zero past the end.
void readFrame (const juce::AudioBuffer<float>& audio, int start, std::vector<float>& frame)
{
    std::fill (frame.begin(), frame.end(), 0.0f);
    const int channels = audio.getNumChannels();
    const int available = std::min (FileSpectra::kSize, audio.getNumSamples() - start);
    // The channels are mixed before the transform, so content of opposite polarity in left and
    // right cancels.
    for (int c = 0; c < channels; ++c)
    {
        const float* samples = audio.getReadPointer (c, start);
        for (int i = 0; i < available; ++i)
            frame[(size_t) i] += samples[i] / (float) channels;
    }
}
} // namespace

FileSpectra::FileSpectra (const juce::AudioBuffer<float>& pre, const juce::AudioBuffer<float>& post,
                          double sampleRate)
    : rate (sampleRate)
{
    levels[kPreRow] = averageLevels (pre);
    levels[kPostRow] = averageLevels (post);
    for (int row = 0; row < kRows; ++row)
    {
        const auto& rowLevels = levels[(size_t) row];
        // A row left unfilled has an empty vector, for which any_of is false, so levelAt does not
        // pass its data on.
        signal[(size_t) row] = std::any_of (rowLevels.begin(), rowLevels.end(), [] (float v) { return v > kSignalDb; });
    }
}

std::vector<float> FileSpectra::averageLevels (const juce::AudioBuffer<float>& audio)
{
    // The display analyser's symmetric Hann window and its amplitude scale.
    std::vector<float> window ((size_t) kSize);
    double windowSum = 0.0;
    for (int i = 0; i < kSize; ++i)
    {
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (kSize - 1));
        windowSum += window[(size_t) i];
    }
    // A sine of amplitude A peaks at about A * windowSum / 2 in its bin; this factor turns that
    // back into A.
    const double windowGain = 2.0 / windowSum;

    juce::dsp::FFT fft (kOrder);
    std::vector<float> frame ((size_t) kSize), transform ((size_t) (2 * kSize));
    std::vector<double> power ((size_t) (kSize / 2), 0.0);
    int frames = 0;

    const int length = audio.getNumChannels() > 0 ? audio.getNumSamples() : 0;
    // Frames advance by 2048 samples, and the first runs even for a short or empty signal, padded
    // with zeros. A length of 10240 gives two frames, at 0 and 2048; a remainder shorter than a
    // hop is not measured.
    for (int start = 0; start == 0 || start + kSize <= length; start += kHop)
    {
        readFrame (audio, start, frame);
        std::fill (transform.begin(), transform.end(), 0.0f);
        for (int i = 0; i < kSize; ++i)
            transform[(size_t) i] = frame[(size_t) i] * window[(size_t) i];
        fft.performFrequencyOnlyForwardTransform (transform.data(), true);
        for (int bin = 0; bin < kSize / 2; ++bin)
            power[(size_t) bin] += (double) transform[(size_t) bin] * transform[(size_t) bin];
        ++frames;
        if (length <= kSize)
            break;
    }

    std::vector<float> result ((size_t) (kSize / 2));
    for (int bin = 0; bin < kSize / 2; ++bin)
    {
        const double magnitude = std::sqrt (power[(size_t) bin] / frames) * windowGain;
        // NaN compares false, so std::max keeps its first argument and a bin spoiled by NaN reads
        // the floor.
        result[(size_t) bin] = std::max (kFloorDb, (float) (20.0 * std::log10 (magnitude + 1.0e-9)));
    }
    return result;
}

bool FileSpectra::hasSignal (int row) const
{
    return row >= 0 && row < kRows && signal[(size_t) row];
}

float FileSpectra::levelAt (int row, double lowHz, double highHz) const
{
    if (!hasSignal (row))
        return kFloorDb;
    return kelto::dsp::SpectrumAnalyzer::levelOverBins (levels[(size_t) row].data(), kSize, rate, lowHz, highHz);
}
} // namespace zarvo::cli
