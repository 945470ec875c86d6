#pragma once

#include "plugin/KeltoProcessor.h"

#include <optional>
#include <string>

namespace zarvo::cli
{
/** What render --curve and --curve-size asked for. */
struct CurvePictureRequest
{
    std::string path; // empty: no picture
    int width = 1172, height = 620;

    bool wanted() const noexcept { return !path.empty(); }
};

/** Checks the two options before anything is rendered; an error line, or empty when they are fine. */
std::string parseCurvePicture (const std::optional<std::string>& path, const std::optional<std::string>& size,
                               CurvePictureRequest& request);

/** The editor's graph for the processor's setting after a render, with the input and the output
    spectra averaged over the file in place of the live analyser, written as PNG. */
bool writeCurvePicture (kelto::KeltoProcessor& processor, const juce::AudioBuffer<float>& input,
                        const juce::AudioBuffer<float>& output, double sampleRate,
                        const CurvePictureRequest& request, std::string& error);
} // namespace zarvo::cli
