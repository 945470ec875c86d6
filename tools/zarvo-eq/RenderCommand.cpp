#include "Arguments.h"
#include "Commands.h"
#include "CurvePicture.h"
#include "HostSimulator.h"
#include "ParameterAssignment.h"
#include "StateFile.h"
#include "WavFile.h"

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq render IN.wav OUT.wav [options]

Runs IN through one instance of the plug-in as a host would and writes OUT as 32-bit float WAV
at IN's rate and channel count (mono or stereo).

options:
  --set ID=VALUE       set a parameter first; VALUE as the parameter shows it (Hz, dB, ms, %,
                       a choice's index, 0 or 1 for a switch); repeatable (see zarvo-eq params)
  --block N            maximum block size and the size of every block (default 512)
  --latency trim|keep  trim (default): remove the reported latency so OUT lines up with IN;
                       keep: write the host output as it comes
  --realtime           render as a live host does, paced at real time (default: offline)
  --sidechain SC.wav   connect SC (mono or stereo, at IN's rate) to the sidechain input; a shorter
                       SC is padded with silence
  --state FILE         restore a host state blob (as --save-state writes it) before anything else
  --preset FILE        load a preset file (.kelto) after the state, before the --set values
  --save-state FILE    write the host state blob after the render
  --curve OUT.png      after the render, a picture of the graph for the setting: grid, bands,
                       total curve, nodes, and the spectra of IN and OUT averaged over the file
  --curve-size WxH     the picture's size (default 1172x620, the editor's graph)
)";

double toDb (float gain) { return juce::Decibels::gainToDecibels (static_cast<double> (gain), -200.0); }
} // namespace

int reportError (const std::string& message)
{
    std::fprintf (stderr, "zarvo-eq: %s\n", message.c_str());
    return 2;
}

int runRender (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    std::vector<std::string> sets, files;
    std::optional<std::string> blockText, latencyMode, stateIn, presetIn, stateOut, sidechainFile, curveFile, curveSize;
    const bool realtime = arguments.takeFlag ("--realtime");
    if (!arguments.takeOption ("--set", sets, true) || !arguments.takeOption ("--block", blockText)
        || !arguments.takeOption ("--latency", latencyMode) || !arguments.takeOption ("--state", stateIn)
        || !arguments.takeOption ("--preset", presetIn) || !arguments.takeOption ("--save-state", stateOut)
        || !arguments.takeOption ("--sidechain", sidechainFile)
        || !arguments.takeOption ("--curve", curveFile) || !arguments.takeOption ("--curve-size", curveSize)
        || !arguments.takePositionals (files, 2, 2))
        return reportError (arguments.error());

    CurvePictureRequest curve;
    if (const auto curveError = parseCurvePicture (curveFile, curveSize, curve); !curveError.empty())
        return reportError (curveError);

    long long blockSize = 512;
    if (blockText && !parseInteger (*blockText, 1, 65536, blockSize))
        return reportError ("--block takes a whole number from 1 to 65536, not \"" + *blockText + "\"");

    if (latencyMode && *latencyMode != "trim" && *latencyMode != "keep")
        return reportError ("--latency takes trim or keep, not \"" + *latencyMode + "\"");

    kelto::KeltoProcessor processor;
    std::vector<ParameterAssignment> assignments;
    std::string error;
    if (!parseAssignments (sets, processor, assignments, error))
        return reportError (error);

    AudioFile input;
    const auto inFile = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    if (!readWav (inFile, input, error))
        return reportError (error);

    AudioFile sidechain;
    if (sidechainFile && !readWav (juce::File::getCurrentWorkingDirectory().getChildFile (*sidechainFile), sidechain, error))
        return reportError (error);
    if (sidechainFile && (sidechain.samples.getNumChannels() > 2 || sidechain.sampleRate != input.sampleRate))
        return reportError (*sidechainFile + " must be mono or stereo at " + std::to_string (static_cast<int> (input.sampleRate)) + " Hz");

    const int channels = input.samples.getNumChannels();
    const int sidechainChannels = sidechainFile ? sidechain.samples.getNumChannels() : 0;
    if (channels > 2 || !HostSimulator::setLayout (processor, channels, sidechainChannels))
        return reportError (files[0] + " has " + std::to_string (channels) + " channels; mono or stereo only");

    if (stateIn && !restoreStateFile (processor, *stateIn, error))
        return reportError (error);
    if (presetIn && !processor.loadPreset (juce::File::getCurrentWorkingDirectory().getChildFile (*presetIn)))
        return reportError ("cannot load preset " + *presetIn + ": missing, unreadable or not a preset file");

    applyAssignments (assignments, processor);

    RenderOptions options;
    options.blockSize = static_cast<int> (blockSize);
    options.realtime = realtime;
    options.trimLatency = !latencyMode || *latencyMode == "trim";

    std::vector<HostTrack> tracks (1);
    tracks[0].processor = &processor;
    tracks[0].input = &input.samples;
    tracks[0].sidechain = sidechainFile ? &sidechain.samples : nullptr;
    const int blocks = HostSimulator::render (tracks, input.sampleRate, options);
    const auto& result = tracks[0];

    if (!writeWav (outFile, result.output, input.sampleRate, error))
        return reportError (error);
    if (stateOut && !saveStateFile (processor, *stateOut, error))
        return reportError (error);
    if (curve.wanted() && !writeCurvePicture (processor, input.samples, result.output, input.sampleRate, curve, error))
        return reportError (error);

    std::printf ("%s -> %s: %.0f Hz, %d ch, %d blocks of %d, %s, latency %d samples (%s), peak in %.1f dBFS, "
                 "out %.1f dBFS\n",
                 files[0].c_str(), files[1].c_str(), input.sampleRate, channels, blocks, options.blockSize,
                 realtime ? "real time" : "offline", result.latency, options.trimLatency ? "trimmed" : "kept",
                 toDb (result.inputPeak), toDb (result.outputPeak));
    return 0;
}
} // namespace zarvo::cli
