/*
 * Runs one audio file through a single processor and writes the result, with an optional saved
 * state and curve picture. runRender collects the words in a RenderRequest, checks option values
 * and file roles, reads the audio, sets up the processor, renders through HostSimulator and then
 * writes. The helpers return false with a message in the caller's error string, which runRender
 * turns into its exit code. The --set values are checked later than the other options because
 * parsing them needs a processor. Nothing is written to OUT until the render has ended without
 * interruption.
 */
#include "Arguments.h"
#include "AudioFiles.h"
#include "Commands.h"
#include "CurvePicture.h"
#include "FilePath.h"
#include "FileRoles.h"
#include "HostSimulator.h"
#include "Interruption.h"
#include "ParameterAssignment.h"
#include "StateFile.h"

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq render IN OUT [options]

Runs IN through one instance of the plug-in as a host would and writes OUT at IN's rate and
channel count (mono or stereo). IN may be any audio file libsndfile reads (WAV, AIFF, FLAC, Ogg
Vorbis, Opus, MP3, ...); OUT's extension chooses its type: .wav .aiff .flac .ogg .opus .mp3 .w64
.rf64 .caf .au. "-" reads the standard input or writes WAV to the standard output.

options:
  --set ID=VALUE       set a parameter first; VALUE as the parameter shows it (Hz, dB, ms, %,
                       a choice's index, 0 or 1 for a switch); repeatable (see zarvo-eq params)
  --format FORMAT      OUT's samples: pcm16, pcm24, pcm32, float or double (default: float;
                       pcm24 for FLAC; Ogg, Opus and MP3 have none to choose)
  --block N            maximum block size and the size of every block (default 512)
  --latency trim|keep  trim (default): remove the reported latency so OUT lines up with IN;
                       keep: write the host output as it comes
  --realtime           render as a live host does, paced at real time (default: offline)
  --sidechain SC       connect SC (mono or stereo, at IN's rate) to the sidechain input; a shorter
                       SC is padded with silence
  --state FILE         restore a host state blob (as --save-state writes it) before anything else
  --preset FILE        load a preset file (.kelto) after the state, before the --set values
  --save-state FILE    write the host state blob after the render
  --curve OUT.png      after the render, a picture of the graph for the setting: grid, bands,
                       total curve, nodes, and the spectra of IN and OUT averaged over the file
  --curve-size WxH     the picture's size (default 1172x620, the editor's graph)

No output may be one of the inputs or the other output (compared as files, not as names). An
output that exists is replaced only when it is a regular file; /dev/null and pipes are written
to. Every output is checked before the render starts, and none is left half written.
)";

// The floor keeps silence finite: a gain of 0 comes out as -200.0 instead of minus infinity, and a
// gain of 1 as 0.
double toDb (float gain)
{
    return juce::Decibels::gainToDecibels (static_cast<double> (gain), -200.0);
}

// The options as typed, most of them still text. An empty optional means the option was not given,
// which is how runRender tells a default from an explicit value. After a successful parse, files
// holds IN at index 0 and OUT at index 1.
struct RenderRequest
{
    std::vector<std::string> sets, files;
    std::optional<std::string> blockText, latencyMode, stateIn, presetIn, stateOut, sidechainFile,
        sampleFormat, curveFile, curveSize;
    bool realtime = false;
};

bool parseRequest (Arguments& arguments, RenderRequest& request)
{
    request.realtime = arguments.takeFlag ("--realtime");
    // The chain stops at the first option that fails, leaving the later fields unset; the caller
    // then takes the reason from arguments.error(). The positionals come last, after every named
    // option has had its turn.
    return arguments.takeOption ("--set", request.sets, true) &&
           arguments.takeOption ("--block", request.blockText) &&
           arguments.takeOption ("--latency", request.latencyMode) &&
           arguments.takeOption ("--state", request.stateIn) &&
           arguments.takeOption ("--preset", request.presetIn) &&
           arguments.takeOption ("--save-state", request.stateOut) &&
           arguments.takeOption ("--sidechain", request.sidechainFile) &&
           arguments.takeOption ("--format", request.sampleFormat) &&
           arguments.takeOption ("--curve", request.curveFile) &&
           arguments.takeOption ("--curve-size", request.curveSize) &&
           arguments.takePositionals (request.files, 2, 2);
}

// No output may be an input or the other output, and every output must be writable, before
// anything is read or rendered.
bool checkFiles (const RenderRequest& request, std::string& error)
{
    FileRoles roles;
    roles.addInput (request.files[0], "the input");
    if (request.sidechainFile)
        roles.addInput (*request.sidechainFile, "the sidechain");
    if (request.stateIn)
        roles.addInput (*request.stateIn, "the state");
    if (request.presetIn)
        roles.addInput (*request.presetIn, "the preset");
    roles.addOutput (request.files[1], "the output");
    if (request.stateOut)
        roles.addOutput (*request.stateOut, "the saved state");
    if (request.curveFile)
        roles.addOutput (*request.curveFile, "the curve picture");

    // Writability is tested before the roles are compared, so an output that cannot be written is
    // reported first even if it also clashes with an input.
    if (!OutputFile (request.files[1]).check (error) ||
        (request.stateOut && !OutputFile (*request.stateOut).check (error)) ||
        (request.curveFile && !OutputFile (*request.curveFile).check (error)))
        return false;
    return roles.check (error);
}

// "at 0.49 s, 3.50 s and 2 more" for the blocks that went out as silence.
std::string positionsOf (const std::vector<int>& blocks, double sampleRate)
{
    // Ten blocks give eight times followed by " and 2 more", which keeps the warning short when a
    // whole file is bad.
    constexpr size_t shown = 8;
    std::string text;
    for (size_t i = 0; i < blocks.size() && i < shown; ++i)
    {
        char seconds[32];
        // The entries are sample positions, not block numbers: at 48000 Hz, 24000 prints as "0.500
        // s".
        std::snprintf (seconds, sizeof (seconds), "%.3f s", blocks[i] / sampleRate);
        text += (i == 0 ? "" : ", ") + std::string (seconds);
    }
    if (blocks.size() > shown)
        text += " and " + std::to_string (blocks.size() - shown) + " more";
    return text;
}

// Bad samples lead to a warning, not an error, so OUT is still written. The number of silenced
// blocks can be 0 even when bad samples were counted, and the list of positions is then left out.
void reportBadSamples (const HostTrack& track, double sampleRate, const std::string& input)
{
    if (track.nonFiniteInputSamples == 0)
        return;

    const auto count = track.silencedBlocks.size();
    reportWarning (
        input + " holds " + std::to_string (track.nonFiniteInputSamples) + " NaN or infinite samples; " +
        std::to_string (count) + (count == 1 ? " block" : " blocks") + " went out as silence" +
        (count == 0 ? "" : " (starting at " + positionsOf (track.silencedBlocks, sampleRate) + ")"));
}

// Owns the audio that the render reads: runRender hands HostSimulator pointers to these buffers,
// so the object has to outlive the render.
struct RenderInputs
{
    AudioFile input, sidechain;
    std::string inName;
    bool hasSidechain = false;
};

// Inputs come before the processor: a processor joins the session link, and should not sit there
// while a pipe is slow to deliver.
bool readInputs (const RenderRequest& request, const AudioFormat& format, RenderInputs& inputs,
                 std::string& error)
{
    inputs.inName = FilePath (request.files[0], FilePath::Direction::in).shown();
    inputs.hasSidechain = request.sidechainFile.has_value();
    if (!readAudio (request.files[0], inputs.input, error) ||
        (inputs.hasSidechain && !readAudio (*request.sidechainFile, inputs.sidechain, error)))
        return false;

    // The rates are compared exactly because nothing here resamples: a sidechain at 44100 Hz
    // beside an input at 48000 Hz is refused. Its length is not checked, since a shorter sidechain
    // is allowed.
    const double rate = inputs.input.sampleRate;
    if (inputs.hasSidechain &&
        (inputs.sidechain.samples.getNumChannels() > 2 || inputs.sidechain.sampleRate != rate))
    {
        error = *request.sidechainFile + " must be mono or stereo at " +
                std::to_string (static_cast<int> (rate)) + " Hz";
        return false;
    }

    const int channels = inputs.input.samples.getNumChannels();
    if (channels > 2)
    {
        error = inputs.inName + " has " + std::to_string (channels) + " channels; mono or stereo only";
        return false;
    }
    // This check waits until IN has been read, because only then are the channel count and rate
    // known.
    return format.suits (channels, rate, error);
}

// Layout, then state, preset and --set values in that order, as the help promises.
bool setUpProcessor (const RenderRequest& request, const RenderInputs& inputs,
                     kelto::KeltoProcessor& processor, std::string& error)
{
    // Parsed before the state or preset is loaded, so a bad --set ends the command early, but kept
    // aside and applied only at the end.
    std::vector<ParameterAssignment> assignments;
    if (!parseAssignments (request.sets, processor, assignments, error))
        return false;

    const int channels = inputs.input.samples.getNumChannels();
    // A count of 0 stands for no sidechain in the layout request.
    const int sidechainChannels = inputs.hasSidechain ? inputs.sidechain.samples.getNumChannels() : 0;
    if (!HostSimulator::setLayout (processor, channels, sidechainChannels))
    {
        error = inputs.inName + " has " + std::to_string (channels) + " channels; mono or stereo only";
        return false;
    }

    if (request.stateIn && !restoreStateFile (processor, *request.stateIn, error))
        return false;
    // getChildFile joins a relative path to the working directory and takes an absolute one as it
    // is, so both forms of --preset work.
    if (request.presetIn &&
        !processor.loadPreset (juce::File::getCurrentWorkingDirectory().getChildFile (*request.presetIn)))
    {
        error = "cannot load preset " + *request.presetIn + ": missing, unreadable or not a preset file";
        return false;
    }

    // Applied last so that neither the state nor the preset overwrites a value typed on the
    // command line. The warnings are asked for afterwards, when the processor holds its final
    // settings.
    applyAssignments (assignments, processor);
    for (const auto& warning : unusedBandWarnings (assignments, processor))
        reportWarning (warning);
    return true;
}

bool writeOutputs (const RenderRequest& request, const HostTrack& result, double sampleRate,
                   const AudioFormat& format, kelto::KeltoProcessor& processor, std::string& error)
{
    // A peak of exactly 1.0 still fits and gives no warning; a peak of 2.0 is reported as 6.0
    // dBFS.
    if (format.clipsAboveFullScale() && result.outputPeak > 1.0f)
        reportWarning ("the output peaks at " + juce::String (toDb (result.outputPeak), 1).toStdString() +
                       " dBFS and is clipped at full scale in " + format.description());

    // The audio goes first, and a failure there stops the chain, so no state is saved for a render
    // whose audio could not be written.
    return writeAudio (OutputFile (request.files[1]), result.output, sampleRate, format, error) &&
           (!request.stateOut || saveStateFile (processor, OutputFile (*request.stateOut), error));
}

void printSummary (const RenderRequest& request, const RenderInputs& inputs, const HostTrack& result,
                   const AudioFormat& format, const RenderOptions& options, int blocks)
{
    // The summary must not mix with audio or a state on the standard output.
    const bool stdoutCarriesData = request.files[1] == "-" || (request.stateOut && *request.stateOut == "-");
    const auto& samples = inputs.input.samples;
    // Being a double, the rate keeps the fraction in the duration below: 72000 samples at 48000 Hz
    // print as 1.50 s.
    const double rate = inputs.input.sampleRate;
    std::fprintf (
        stdoutCarriesData ? stderr : stdout,
        "%s -> %s (%s): %.0f Hz, %d ch, %.2f s, %d blocks of %d, %s, latency %d samples (%s), "
        "peak in %.1f dBFS, out %.1f dBFS\n",
        inputs.inName.c_str(), FilePath (request.files[1], FilePath::Direction::out).shown().c_str(),
        format.description().c_str(), rate, samples.getNumChannels(), samples.getNumSamples() / rate, blocks,
        options.blockSize, options.realtime ? "real time" : "offline", result.latency,
        options.trimLatency ? "trimmed" : "kept", toDb (result.inputPeak), toDb (result.outputPeak));
}
} // namespace

int runRender (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    // Handled before parsing, so --help works without IN and OUT.
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    RenderRequest request;
    if (!parseRequest (arguments, request))
        return reportError (arguments.error());

    CurvePictureRequest curve;
    // An empty string means the options were accepted. This runs with or without --curve;
    // curve.wanted() decides after the render whether a picture is made.
    if (const auto curveError = parseCurvePicture (request.curveFile, request.curveSize, curve);
        !curveError.empty())
        return reportError (curveError);

    // Stays at 512 without --block. The upper limit of 65536 also means the later cast to int
    // loses nothing.
    long long blockSize = 512;
    if (request.blockText && !parseInteger (*request.blockText, 1, 65536, blockSize))
        return reportError ("--block takes a whole number from 1 to 65536, not \"" + *request.blockText +
                            "\"");

    if (request.latencyMode && *request.latencyMode != "trim" && *request.latencyMode != "keep")
        return reportError ("--latency takes trim or keep, not \"" + *request.latencyMode + "\"");

    // The preset is opened by path through juce::File, which would look for a file named "-" in
    // the working directory.
    if (request.presetIn && *request.presetIn == "-")
        return reportError ("--preset takes a preset file, not the standard input");

    AudioFormat format;
    RenderInputs inputs;
    std::string error;
    // The order counts: choose fills in the format that readInputs later asks about channels and
    // rate, and the file checks stand before the reading so that a bad output path costs no time.
    if (!AudioFormat::choose (request.files[1], request.sampleFormat, format, error) ||
        !checkFiles (request, error) || !readInputs (request, format, inputs, error))
        return reportError (error);

    kelto::KeltoProcessor processor;
    if (!setUpProcessor (request, inputs, processor, error))
        return reportError (error);

    RenderOptions options;
    options.blockSize = static_cast<int> (blockSize);
    options.realtime = request.realtime;
    // A missing option counts as trim; any word other than trim or keep has been refused above.
    options.trimLatency = !request.latencyMode || *request.latencyMode == "trim";

    // The single element carries data both ways: it points to the processor and buffers owned by
    // this function, and after the render it holds the output, peaks, latency and silenced blocks.
    std::vector<HostTrack> tracks (1);
    tracks[0].processor = &processor;
    tracks[0].input = &inputs.input.samples;
    tracks[0].sidechain = inputs.hasSidechain ? &inputs.sidechain.samples : nullptr;
    const int blocks = HostSimulator::render (tracks, inputs.input.sampleRate, options);
    // Returning here keeps the partial output of an interrupted render from reaching OUT.
    if (Interruption::requested())
        return Interruption::report();

    reportBadSamples (tracks[0], inputs.input.sampleRate, inputs.inName);
    if (!writeOutputs (request, tracks[0], inputs.input.sampleRate, format, processor, error))
        return reportError (error);
    // OUT and the state are already written at this point, so a failure here costs only the
    // picture. It needs the processor as the render left it, along with both the input and the
    // output.
    if (curve.wanted() && !writeCurvePicture (processor, inputs.input.samples, tracks[0].output,
                                              inputs.input.sampleRate, curve, error))
        return reportError (error);

    // Printed last, so the summary appears only when every requested output has been written.
    printSummary (request, inputs, tracks[0], format, options, blocks);
    return 0;
}
} // namespace zarvo::cli
