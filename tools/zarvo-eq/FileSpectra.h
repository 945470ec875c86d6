#pragma once

#include "ui/SpectrumSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace zarvo::cli
{
/** The spectra of a whole file for the graph: the input (pre) and the rendered output (post),
    each the power of 8192-point Hann-windowed transforms averaged over the file, in dB on the
    display analyser's scale (a full-scale sine reads 0 dB). There is no sidechain row. */
class FileSpectra : public kelto::ui::SpectrumSource
{
public:
    static constexpr int kOrder = 13;
    static constexpr int kSize = 1 << kOrder;

    FileSpectra (const juce::AudioBuffer<float>& pre, const juce::AudioBuffer<float>& post, double sampleRate);

    bool hasSignal (int row) const override;
    float levelAt (int row, double lowHz, double highHz) const override;
    double sampleRate() const override { return rate; }

    /** The mean of the channels' power per bin over hops of a quarter transform, in dB. */
    static std::vector<float> averageLevels (const juce::AudioBuffer<float>& audio);

private:
    double rate;
    std::array<std::vector<float>, kRows> levels;
    std::array<bool, kRows> signal{};
};
} // namespace zarvo::cli
