/*
 * Checks the picture options, then draws the equaliser graph off screen at the requested size and
 * writes it as PNG. The graph reads its spectra from a local object computed from the two buffers,
 * so all drawing has to happen while that object lives.
 */
#include "CurvePicture.h"

#include "Arguments.h"
#include "FileSpectra.h"
#include "OutputFile.h"
#include "PngFile.h"

#include "view/EqView.h"
#include "ui/CurveDisplay.h"

namespace zarvo::cli
{
namespace
{
constexpr int kSmallestSide = 32;
constexpr int kLargestSide = 8192;

juce::File fileFromPath (const std::string& path)
{
    // An absolute path replaces the working directory here; a relative one is resolved against it.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

std::string parseCurvePicture (const std::optional<std::string>& path, const std::optional<std::string>& size,
                               CurvePictureRequest& request)
{
    if (size && !path)
        return "--curve-size needs --curve OUT.png";
    if (!path)
        return {};
    if (!fileFromPath (*path).hasFileExtension ("png"))
        return "the curve picture is written as PNG: give --curve a .png name, not \"" + *path + "\"";
    if (size && !parseSize (*size, kSmallestSide, kLargestSide, request.width, request.height))
        return "--curve-size takes WIDTHxHEIGHT, each from 32 to 8192, not \"" + *size + "\"";

    // Stored last, so a refused option leaves a fresh request with wanted() false.
    request.path = *path;
    return {};
}

bool writeCurvePicture (kelto::KeltoProcessor& processor, const juce::AudioBuffer<float>& input,
                        const juce::AudioBuffer<float>& output, double sampleRate,
                        const CurvePictureRequest& request, std::string& error)
{
    const FileSpectra spectra (input, output, sampleRate);
    kelto::view::EqView view (processor);
    kelto::ui::CurveDisplay graph (view);
    graph.stopTimer(); // a still picture: nothing may tick the live analyser in
    // The graph gets only an address. spectra is declared before it and therefore destroyed after
    // it.
    graph.setSpectrumSource (&spectra);
    graph.getSoloModeButton().setVisible (false);
    graph.setSize (request.width, request.height);
    graph.settleRange();

    // At scale 1.0 the image has exactly the requested width and height in pixels.
    const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    graph.setSpectrumSource (nullptr);
    return writePng (image, OutputFile (request.path), error);
}
} // namespace zarvo::cli
