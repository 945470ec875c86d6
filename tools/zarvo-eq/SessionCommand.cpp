/*
 * Renders several audio files, each through its own processor on a common link region, and writes
 * one stem per track plus their sum. A vector of SessionTrack is filled in stages: names and
 * settings, then audio, then processors. renderOrder returns pointers into that vector, so it must
 * not be resized once parseTracks has sized it. The rendered tracks run parallel to that order,
 * not to the command line, and index i has to be used accordingly. Names, files and rates are
 * checked before any processor is built.
 */
#include "Arguments.h"
#include "AudioFiles.h"
#include "Commands.h"
#include "FileRoles.h"
#include "HostSimulator.h"
#include "Interruption.h"
#include "ParameterAssignment.h"
#include "SessionScreenshots.h"

#include "link/LinkBus.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq session --track NAME=IN [--track NAME=IN]... --out DIR
                        [--set NAME:ID=VALUE]... [--source NAME=SOURCE]... [--block N]
                        [--screenshot DIR [--screenshot-scale S]]

Renders several tracks in one process as a DAW's offline render does: one plug-in instance per
track, named after it, all on a session link of their own (a render never meets the instances of
a running DAW), every block processed track by track at the same host position, a Make Room
source before the tracks that follow it.

  --track NAME=IN         a track and its audio file (mono or stereo; all at one rate)
  --set NAME:ID=VALUE     a parameter of one track, as for render --set
  --source NAME=SOURCE    track NAME makes room for track SOURCE (Make Room on, following it)
  --out DIR               where NAME.wav for every track and mix.wav (their sum) go, as 32-bit
                          float WAV
  --block N               block size (default 512)
  --screenshot DIR        after the render, each track's editor with the session dock open as
                          DIR/NAME.png (2 s where every track sounds are played again for it)
  --screenshot-scale S    pixels per window pixel in those pictures, 0.25 to 4 (default 1)

Each track is compensated for its reported latency, as a DAW does, so all stems line up. A track
name that a file name cannot hold as it is (a "/", a leading dot) is written under a cleaned name,
and the command says so; names whose files would meet (two tracks, or a track called "mix") are
refused, as is any output that is one of the inputs.
At most 32 tracks, one for each slot of the session link.
)";

// file is the input path and stem the output file name including ".wav". source names the track
// this one follows and is empty when it follows none.
struct SessionTrack
{
    std::string name, file, stem;
    AudioFile audio;
    std::unique_ptr<kelto::KeltoProcessor> processor;
    std::vector<std::string> sets;
    std::string source;
};

// Splits at the first separator, so later ones stay on the right: "Lead=a=b.wav" gives "Lead" and
// "a=b.wav". Both sides must be non-empty; otherwise left and right are not touched.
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
    // A track placed early in a round counts at once for those after it. With A following B and B
    // following C, round 0 places C, round 1 places B and round 2 places A. A chain of n tracks
    // therefore needs at most n rounds.
    for (size_t round = 0; round < tracks.size(); ++round)
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            if (placed[i])
                continue;
            bool sourcePlaced = true;
            // A track without a source is placed in the first round: its source is the empty
            // string, and splitPair lets no track have an empty name.
            for (size_t j = 0; j < tracks.size(); ++j)
                if (j != i && tracks[j].name == tracks[i].source && !placed[j])
                    sourcePlaced = false;
            // The last round places whatever is left, so the order always holds every track. Two
            // tracks that follow each other never see their source placed and come out in
            // command-line order.
            if (sourcePlaced || round + 1 == tracks.size())
            {
                placed[i] = true;
                order.push_back (&tracks[i]);
            }
        }
    return order;
}

// A track's stem file name: its name without what a file name cannot hold, control characters
// and leading dots or spaces (which would hide the file or climb out of the folder). Empty when
// nothing is left.
std::string stemFileName (const std::string& trackName)
{
    // This drops the slashes, among other characters: "../Lead" becomes "..Lead" here and
    // "Lead.wav" after the steps below.
    auto legal = juce::File::createLegalFileName (juce::String (trackName)).toStdString();
    // Taking each byte as unsigned matters for UTF-8 names: where char is signed, the bytes of an
    // accented letter would be negative, compare as less than 0x20 and be removed.
    legal.erase (
        std::remove_if (legal.begin(), legal.end(), [] (unsigned char c) { return c < 0x20 || c == 0x7f; }),
        legal.end());
    // For a name of only dots and spaces the search finds nothing and returns npos, so erase
    // clears the whole string and the result is empty.
    legal.erase (0, legal.find_first_not_of (". "));
    return legal.empty() ? legal : legal + ".wav";
}

// "out" and "out/" both lead to "out/mix.wav"; an empty folder leaves the bare name, relative to
// the working directory.
std::string inFolder (const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

juce::AudioBuffer<float> sumOf (const std::vector<SessionTrack*>& order,
                                const std::vector<HostTrack>& rendered)
{
    // The longest output sets the length of the mix; shorter tracks simply stop contributing.
    int length = 0;
    for (const auto& track : rendered)
        length = juce::jmax (length, track.output.getNumSamples());

    juce::AudioBuffer<float> mix (2, length);
    // The buffer's memory starts uninitialised and addFrom adds to what is there, so it has to be
    // zeroed first.
    mix.clear();
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& output = rendered[i].output;
        // A mono track goes to both sides, since the smaller of 1 and its last channel index 0 is
        // 0. The tracks are added without scaling, so the sum may pass 1.0, which the float file
        // can hold.
        for (int c = 0; c < 2; ++c)
            mix.addFrom (c, 0, output, juce::jmin (c, output.getNumChannels() - 1), 0,
                         output.getNumSamples());
    }
    return mix;
}
struct SessionRequest
{
    std::vector<std::string> trackTexts, setTexts, sourceTexts;
    std::optional<std::string> outFolder, blockText;
    int blockSize = 512;
};

bool parseRequest (Arguments& arguments, SessionRequest& request, std::string& error)
{
    // Asking for between 0 and 0 positionals makes stray words an error, so this list stays empty.
    std::vector<std::string> none;
    if (!arguments.takeOption ("--track", request.trackTexts, true) ||
        !arguments.takeOption ("--set", request.setTexts, true) ||
        !arguments.takeOption ("--source", request.sourceTexts, true) ||
        !arguments.takeOption ("--out", request.outFolder) ||
        !arguments.takeOption ("--block", request.blockText) || !arguments.takePositionals (none, 0, 0))
    {
        error = arguments.error();
        return false;
    }

    // From here on outFolder is known to hold a value, which the later functions rely on when they
    // dereference it.
    if (request.trackTexts.empty() || !request.outFolder)
    {
        error = "a session needs at least one --track and --out (see --help)";
        return false;
    }

    // Every track needs a slot of the session link; a 33rd would render alone and ignore --source.
    if (request.trackTexts.size() > static_cast<size_t> (kelto::link::kSlotCount))
    {
        error = "a session renders at most " + std::to_string (kelto::link::kSlotCount) + " tracks, not " +
                std::to_string (request.trackTexts.size());
        return false;
    }

    long long blockSize = 512;
    if (request.blockText && !parseInteger (*request.blockText, 1, 65536, blockSize))
    {
        error = "--block takes a whole number from 1 to 65536, not \"" + *request.blockText + "\"";
        return false;
    }
    request.blockSize = static_cast<int> (blockSize);
    return true;
}

/** The tracks with their names, files, stems, settings and sources, checked against each other;
    notes says which names had to change to become file names. */
bool parseTracks (const SessionRequest& request, std::vector<SessionTrack>& tracks,
                  std::vector<std::string>& notes, std::string& error)
{
    // Sized once, up front: byName keeps pointers to the elements, and growing the vector later
    // would leave them dangling.
    tracks.resize (request.trackTexts.size());
    std::map<std::string, SessionTrack*> byName;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& track = tracks[i];
        if (!splitPair (request.trackTexts[i], '=', track.name, track.file))
        {
            error = "--track expects NAME=IN, got \"" + request.trackTexts[i] + "\"";
            return false;
        }
        // Names are the keys by which --set and --source find a track, so each may occur only
        // once.
        if (byName.count (track.name) != 0)
        {
            error = "track \"" + track.name + "\" given twice";
            return false;
        }
        byName[track.name] = &track;

        track.stem = stemFileName (track.name);
        if (track.stem.empty())
        {
            error = "track name \"" + track.name + "\" leaves nothing for a file name";
            return false;
        }
        // A changed name is noted rather than refused. The notes are returned so the caller can
        // print them after the remaining checks.
        if (track.stem != track.name + ".wav")
            notes.push_back ("track \"" + track.name + "\" is written as " + track.stem +
                             " (a file name cannot hold the name as it is)");
    }

    for (const auto& text : request.setTexts)
    {
        std::string name, assignment;
        // The name is looked up with count first, because byName[name] would insert a null pointer
        // for an unknown track.
        if (!splitPair (text, ':', name, assignment) || byName.count (name) == 0)
        {
            error = "--set expects NAME:ID=VALUE for a known track, got \"" + text + "\"";
            return false;
        }
        // Only collected here; the ID and value are parsed in prepareProcessors, where there is a
        // processor to check them against.
        byName[name]->sets.push_back (assignment);
    }

    for (const auto& text : request.sourceTexts)
    {
        std::string name, source;
        // A track may not follow itself, but longer circles pass here and are resolved by the last
        // round of renderOrder.
        if (!splitPair (text, '=', name, source) || byName.count (name) == 0 || byName.count (source) == 0 ||
            name == source)
        {
            error = "--source expects NAME=SOURCE for two known tracks, got \"" + text + "\"";
            return false;
        }
        // When --source is repeated for one track, the last one counts.
        byName[name]->source = source;
    }
    return true;
}

std::string mixFile (const SessionRequest& request)
{
    return inFolder (*request.outFolder, "mix.wav");
}

// Every stem and the mix must be writable, and none may be an input or another output.
bool checkFiles (const SessionRequest& request, const std::vector<SessionTrack>& tracks, std::string& error)
{
    FileRoles roles;
    for (const auto& track : tracks)
        roles.addInput (track.file, "the audio of track \"" + track.name + "\"");
    for (const auto& track : tracks)
    {
        // Different track names can share a stem, as "a/b" and "ab" both give "ab.wav"; that clash
        // is left to roles.check at the end.
        const auto stem = inFolder (*request.outFolder, track.stem);
        if (!OutputFile (stem).check (error))
            return false;
        roles.addOutput (stem, "the stem of track \"" + track.name + "\"");
    }
    roles.addOutput (mixFile (request), "the mix of the session");
    return OutputFile (mixFile (request)).check (error) && roles.check (error);
}

bool readTracks (std::vector<SessionTrack>& tracks, std::string& error)
{
    for (auto& track : tracks)
    {
        if (!readAudio (track.file, track.audio, error))
            return false;
        // The first track sets the session's rate and trivially matches itself. The comparison is
        // exact because nothing here resamples.
        if (track.audio.sampleRate != tracks[0].audio.sampleRate)
        {
            error = track.file + " is not at the session's rate of " +
                    std::to_string (static_cast<int> (tracks[0].audio.sampleRate)) + " Hz";
            return false;
        }
    }
    return true;
}

bool prepareProcessors (std::vector<SessionTrack>& tracks, const std::shared_ptr<kelto::link::LinkBus>& bus,
                        std::string& error)
{
    for (auto& track : tracks)
    {
        // Each processor gets the same bus, which is what puts the tracks in one session.
        track.processor = std::make_unique<kelto::KeltoProcessor> (bus);
        if (!HostSimulator::setLayout (*track.processor, track.audio.samples.getNumChannels(), 0))
        {
            error = "track \"" + track.name + "\" must be mono or stereo";
            return false;
        }

        std::vector<ParameterAssignment> assignments;
        if (!parseAssignments (track.sets, *track.processor, assignments, error))
        {
            error = track.name + ": " + error;
            return false;
        }
        applyAssignments (assignments, *track.processor);
        for (const auto& warning : unusedBandWarnings (assignments, *track.processor))
            reportWarning (track.name + ": " + warning);

        track.processor->setTrackName (juce::String (track.name));
        // Comes after the --set values, so --source turns mr_on on even if a --set had switched it
        // off. The 1.0 is JUCE's normalised value for a switch that is on. The source is given by
        // name, since its own processor may not have been created yet.
        if (!track.source.empty())
        {
            track.processor->getParameterTree().getParameter ("mr_on")->setValueNotifyingHost (1.0f);
            track.processor->setMakeRoomSource (juce::String (track.source));
        }
    }
    return true;
}

bool writeResults (const SessionRequest& request, const std::vector<SessionTrack*>& order,
                   const std::vector<HostTrack>& rendered, double rate, int blocks, std::string& error)
{
    // Stems are written one by one in render order; the first failure stops the loop, leaves the
    // earlier stems in place and skips the mix.
    for (size_t i = 0; i < order.size(); ++i)
    {
        const OutputFile stem (inFolder (*request.outFolder, order[i]->stem));
        if (!writeFloatWav (stem, rendered[i].output, rate, error))
            return false;

        const auto& processor = *order[i]->processor;
        std::printf ("%-16s slot %2d  latency %5d  source %-12s alignment %d  -> %s\n",
                     order[i]->name.c_str(), processor.getLinkSlot(), rendered[i].latency,
                     order[i]->source.empty() ? "-" : order[i]->source.c_str(),
                     processor.getSourceSyncStatus(), stem.path().shown().c_str());
    }

    const OutputFile mix (mixFile (request));
    if (!writeFloatWav (mix, sumOf (order, rendered), rate, error))
        return false;
    std::printf ("%d blocks of %d at %.0f Hz; mix -> %s\n", blocks, request.blockSize, rate,
                 mix.path().shown().c_str());
    return true;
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

    SessionScreenshots screenshots;
    // Taken before parseRequest, because that function ends by accepting no leftover words.
    if (!screenshots.takeOptions (arguments))
        return reportError (arguments.error());

    SessionRequest request;
    std::vector<SessionTrack> tracks;
    std::vector<std::string> notes;
    std::string error;
    // Cheap checks on the words and files stand before the reading of the audio, so a mistake in
    // an option is reported without waiting for long files.
    if (!parseRequest (arguments, request, error) || !parseTracks (request, tracks, notes, error) ||
        !checkFiles (request, tracks, error) || !readTracks (tracks, error))
        return reportError (error);

    // Held back until everything above has passed, so a refused command prints its error without
    // these warnings.
    for (const auto& note : notes)
        reportWarning (note);

    // Every instance of this render meets the others on a region of its own.
    auto bus = kelto::link::LinkBus::shared ("/zarvo-eq-session-" + std::to_string (getpid()));
    // Unlike the screenshot command without --dock, a session does not run without a link, since
    // one track follows another through it.
    if (bus == nullptr)
        return reportError ("cannot open a session link for the render (shared memory unusable)");
    if (!prepareProcessors (tracks, bus, error))
        return reportError (error);

    const auto order = renderOrder (tracks);
    std::vector<HostTrack> rendered (order.size());
    // Entry i belongs to order[i]. The processor and input are borrowed from tracks, which stays
    // alive to the end of this function, and the render adds its results to the same entry.
    for (size_t i = 0; i < order.size(); ++i)
    {
        rendered[i].processor = order[i]->processor.get();
        rendered[i].input = &order[i]->audio.samples;
    }

    RenderOptions options;
    options.blockSize = request.blockSize;
    options.progressLabel = "session";
    // Any track would do here, as readTracks has made sure they share one rate.
    const double rate = tracks[0].audio.sampleRate;
    const int blocks = HostSimulator::render (rendered, rate, options);
    // An interrupted render returns before any stem or the mix is written.
    if (Interruption::requested())
        return Interruption::report();

    if (!writeResults (request, order, rendered, rate, blocks, error))
        return reportError (error);

    // Runs after the stems and the mix are written, so a failed picture leaves them in place. The
    // entries in rendered still point to living processors, because tracks has not been released.
    if (!screenshots.write (rendered, rate, error))
        return reportError (error);
    return 0;
}
} // namespace zarvo::cli
