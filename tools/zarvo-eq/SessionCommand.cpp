#include "Arguments.h"
#include "Commands.h"
#include "HostSimulator.h"
#include "ParameterAssignment.h"
#include "SessionScreenshots.h"
#include "WavFile.h"

#include "link/LinkBus.h"

#include <cstdio>
#include <map>
#include <unistd.h>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq session --track NAME=IN.wav [--track NAME=IN.wav]... --out DIR
                        [--set NAME:ID=VALUE]... [--source NAME=SOURCE]... [--block N]
                        [--screenshot DIR [--screenshot-scale S]]

Renders several tracks in one process as a DAW's offline render does: one plug-in instance per
track, named after it, all on a session link of their own (a render never meets the instances of
a running DAW), every block processed track by track at the same host position, a Make Room
source before the tracks that follow it.

  --track NAME=IN.wav     a track and its audio (mono or stereo; all at one rate)
  --set NAME:ID=VALUE     a parameter of one track, as for render --set
  --source NAME=SOURCE    track NAME makes room for track SOURCE (Make Room on, following it)
  --out DIR               where NAME.wav for every track and mix.wav (their sum) go
  --block N               block size (default 512)
  --screenshot DIR        after the render, each track's editor with the session dock open as
                          DIR/NAME.png (2 s where every track sounds are played again for it)
  --screenshot-scale S    pixels per window pixel in those pictures, 0.25 to 4 (default 1)

Each track is compensated for its reported latency, as a DAW does, so all stems line up.
)";

struct SessionTrack
{
    std::string name;
    AudioFile audio;
    std::unique_ptr<kelto::KeltoProcessor> processor;
    std::vector<std::string> sets;
    std::string source;
};

bool splitPair (const std::string& text, char separator, std::string& left, std::string& right)
{
    const auto at = text.find (separator);
    if (at == std::string::npos || at == 0 || at + 1 >= text.size())
        return false;
    left = text.substr (0, at);
    right = text.substr (at + 1);
    return true;
}

// Sources first: a track waits until every track it follows has been placed.
std::vector<SessionTrack*> renderOrder (std::vector<SessionTrack>& tracks)
{
    std::vector<SessionTrack*> order;
    std::vector<bool> placed (tracks.size(), false);
    for (size_t round = 0; round < tracks.size(); ++round)
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            if (placed[i])
                continue;
            bool sourcePlaced = true;
            for (size_t j = 0; j < tracks.size(); ++j)
                if (j != i && tracks[j].name == tracks[i].source && !placed[j])
                    sourcePlaced = false;
            if (sourcePlaced || round + 1 == tracks.size())
            {
                placed[i] = true;
                order.push_back (&tracks[i]);
            }
        }
    return order;
}

juce::AudioBuffer<float> sumOf (const std::vector<SessionTrack*>& order, const std::vector<HostTrack>& rendered)
{
    int length = 0;
    for (const auto& track : rendered)
        length = juce::jmax (length, track.output.getNumSamples());

    juce::AudioBuffer<float> mix (2, length);
    mix.clear();
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& output = rendered[i].output;
        for (int c = 0; c < 2; ++c)
            mix.addFrom (c, 0, output, juce::jmin (c, output.getNumChannels() - 1), 0, output.getNumSamples());
    }
    return mix;
}
} // namespace

int runSession (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    std::vector<std::string> trackTexts, setTexts, sourceTexts, none;
    std::optional<std::string> outFolder, blockText;
    SessionScreenshots screenshots;
    if (!arguments.takeOption ("--track", trackTexts, true) || !arguments.takeOption ("--set", setTexts, true)
        || !arguments.takeOption ("--source", sourceTexts, true) || !arguments.takeOption ("--out", outFolder)
        || !arguments.takeOption ("--block", blockText) || !screenshots.takeOptions (arguments)
        || !arguments.takePositionals (none, 0, 0))
        return reportError (arguments.error());

    if (trackTexts.empty() || !outFolder)
        return reportError ("a session needs at least one --track and --out (see --help)");

    long long blockSize = 512;
    if (blockText && !parseInteger (*blockText, 1, 65536, blockSize))
        return reportError ("--block takes a whole number from 1 to 65536, not \"" + *blockText + "\"");

    // Every instance of this render meets the others on a region of its own.
    auto bus = kelto::link::LinkBus::shared ("/zarvo-eq-session-" + std::to_string (getpid()));
    if (bus == nullptr)
        return reportError ("cannot open a session link for the render (shared memory unusable)");

    std::vector<SessionTrack> tracks (trackTexts.size());
    std::map<std::string, SessionTrack*> byName;
    std::string error;
    for (size_t i = 0; i < trackTexts.size(); ++i)
    {
        std::string file;
        if (!splitPair (trackTexts[i], '=', tracks[i].name, file))
            return reportError ("--track expects NAME=IN.wav, got \"" + trackTexts[i] + "\"");
        if (byName.count (tracks[i].name) != 0)
            return reportError ("track \"" + tracks[i].name + "\" given twice");
        if (!readWav (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (file)), tracks[i].audio, error))
            return reportError (error);
        if (tracks[i].audio.sampleRate != tracks[0].audio.sampleRate)
            return reportError (file + " is not at the session's rate of " + std::to_string (static_cast<int> (tracks[0].audio.sampleRate)) + " Hz");
        byName[tracks[i].name] = &tracks[i];
    }

    for (const auto& text : setTexts)
    {
        std::string name, assignment;
        if (!splitPair (text, ':', name, assignment) || byName.count (name) == 0)
            return reportError ("--set expects NAME:ID=VALUE for a known track, got \"" + text + "\"");
        byName[name]->sets.push_back (assignment);
    }

    for (const auto& text : sourceTexts)
    {
        std::string name, source;
        if (!splitPair (text, '=', name, source) || byName.count (name) == 0 || byName.count (source) == 0 || name == source)
            return reportError ("--source expects NAME=SOURCE for two known tracks, got \"" + text + "\"");
        byName[name]->source = source;
    }

    for (auto& track : tracks)
    {
        track.processor = std::make_unique<kelto::KeltoProcessor> (bus);
        if (!HostSimulator::setLayout (*track.processor, track.audio.samples.getNumChannels(), 0))
            return reportError ("track \"" + track.name + "\" must be mono or stereo");

        std::vector<ParameterAssignment> assignments;
        if (!parseAssignments (track.sets, *track.processor, assignments, error))
            return reportError (track.name + ": " + error);
        applyAssignments (assignments, *track.processor);

        track.processor->setTrackName (juce::String (track.name));
        if (!track.source.empty())
        {
            track.processor->getParameterTree().getParameter ("mr_on")->setValueNotifyingHost (1.0f);
            track.processor->setMakeRoomSource (juce::String (track.source));
        }
    }

    const auto order = renderOrder (tracks);
    std::vector<HostTrack> rendered (order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        rendered[i].processor = order[i]->processor.get();
        rendered[i].input = &order[i]->audio.samples;
    }

    RenderOptions options;
    options.blockSize = static_cast<int> (blockSize);
    options.progressLabel = "session";
    const int blocks = HostSimulator::render (rendered, tracks[0].audio.sampleRate, options);

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (*outFolder));
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto file = folder.getChildFile (juce::File::createLegalFileName (juce::String (order[i]->name)) + ".wav");
        if (!writeWav (file, rendered[i].output, tracks[0].audio.sampleRate, error))
            return reportError (error);

        const auto& processor = *order[i]->processor;
        std::printf ("%-16s slot %2d  latency %5d  source %-12s alignment %d  -> %s\n", order[i]->name.c_str(),
                     processor.getLinkSlot(), rendered[i].latency,
                     order[i]->source.empty() ? "-" : order[i]->source.c_str(), processor.getSourceSyncStatus(),
                     file.getFullPathName().toRawUTF8());
    }

    const auto mixFile = folder.getChildFile ("mix.wav");
    if (!writeWav (mixFile, sumOf (order, rendered), tracks[0].audio.sampleRate, error))
        return reportError (error);
    std::printf ("%d blocks of %d at %.0f Hz; mix -> %s\n", blocks, options.blockSize, tracks[0].audio.sampleRate,
                 mixFile.getFullPathName().toRawUTF8());

    if (!screenshots.write (rendered, tracks[0].audio.sampleRate, error))
        return reportError (error);
    return 0;
}
} // namespace zarvo::cli
