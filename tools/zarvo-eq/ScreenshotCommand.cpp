/*
 * Plays generated audio in real time through one or two processors on a private link region and
 * writes a snapshot of the first one's editor as a PNG. parseOptions checks the words before any
 * processor exists, applySettings loads the first processor, play feeds them all, and
 * settleAnimations brings the editor to rest. The editor is created before the demo plays, so that
 * its timers run during it. Helpers that can fail return a message, with an empty string for
 * success.
 */
#include "Arguments.h"
#include "Commands.h"
#include "DemoMix.h"
#include "FileRoles.h"
#include "HostSimulator.h"
#include "OutputFile.h"
#include "ParameterAssignment.h"
#include "PngFile.h"
#include "StateFile.h"

#include "link/LinkBus.h"
#include "ui/KeltoEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq screenshot OUT.png [options]

Builds an instance of the plug-in and its editor as a host does, plays the demo mix through it
with the message loop running (so meters, dynamic bands and spectra have something to show), then
writes the editor's picture to OUT.png. No display is needed.

options:
  --set ID=VALUE      set a parameter first, as for render --set; repeatable
  --state FILE        restore a host state blob first
  --preset FILE       load a preset file (.kelto) after the state, before the --set values
  --select BAND       select band BAND (0..23, a band in use) or "makeroom" for the Make Room page
  --size WxH          the window size before the shot (default: the design size, 1296x760, or
                      1856x760 with --dock); the picture is letter-boxed to keep its proportions
  --scale S           pixels per window pixel in the picture, 0.25 to 4 (default 1)
  --play SECONDS      seconds of the demo mix to play before the shot, 0 to 600 (default 2)
  --dock              join a private session with a second instance named "Other" and open the
                      session dock
)";

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
// The --size message spells out 8192, so the two have to change together.
constexpr int kMaximumSide = 8192;

struct ShotOptions
{
    std::string outPath;
    std::vector<std::string> sets;
    std::optional<std::string> stateIn, presetIn;
    // 0 to 23 is a band, -2 the Make Room page and -1 the value before any selection. Two of these
    // are negative, so selectGiven records separately whether --select was used.
    int selected = -1;
    bool selectGiven = false;
    // 0 means --size was not given, since parseSize is asked for at least 1; the editor then keeps
    // its own size.
    int width = 0, height = 0;
    float scale = 1.0f;
    double playSeconds = 2.0;
    bool dock = false;
};

// On a word that is neither makeroom nor a whole number from 0 to 23, returns false and leaves
// options as they were.
bool parseSelection (const std::string& text, ShotOptions& options)
{
    long long band = 0;
    if (text == "makeroom")
        options.selected = -2;
    else if (parseInteger (text, 0, 23, band))
        options.selected = static_cast<int> (band);
    else
        return false;

    options.selectGiven = true;
    return true;
}

// Before anything is played: the picture may not replace a file the command reads.
std::string checkFiles (const ShotOptions& options)
{
    FileRoles roles;
    if (options.stateIn)
        roles.addInput (*options.stateIn, "the state");
    if (options.presetIn)
        roles.addInput (*options.presetIn, "the preset");
    roles.addOutput (options.outPath, "the picture");

    std::string error;
    if (!OutputFile (options.outPath).check (error) || !roles.check (error))
        return error;
    return {};
}

std::string parseOptions (const std::vector<std::string>& words, ShotOptions& options)
{
    Arguments arguments (words);
    std::vector<std::string> files;
    std::optional<std::string> select, size, scale, play;
    options.dock = arguments.takeFlag ("--dock");
    if (!arguments.takeOption ("--set", options.sets, true) || !arguments.takeOption ("--state", options.stateIn)
        || !arguments.takeOption ("--preset", options.presetIn) || !arguments.takeOption ("--select", select)
        || !arguments.takeOption ("--size", size) || !arguments.takeOption ("--scale", scale)
        || !arguments.takeOption ("--play", play) || !arguments.takePositionals (files, 1, 1))
        return arguments.error();

    options.outPath = files[0];
    // Shared by --scale and --play: each result is copied into options before the next parse
    // overwrites it.
    double number = 0.0;
    if (select && !parseSelection (*select, options))
        return "--select takes a band from 0 to 23 or makeroom, not \"" + *select + "\"";
    if (size && !parseSize (*size, 1, kMaximumSide, options.width, options.height))
        return "--size takes WIDTHxHEIGHT, each from 1 to 8192, not \"" + *size + "\"";
    if (scale && (!parseNumber (*scale, number) || number < 0.25 || number > 4.0))
        return "--scale takes a number from 0.25 to 4, not \"" + *scale + "\"";
    if (scale)
        options.scale = static_cast<float> (number);
    if (play && (!parseNumber (*play, number) || number < 0.0 || number > 600.0))
        return "--play takes seconds from 0 to 600, not \"" + *play + "\"";
    if (play)
        options.playSeconds = number;
    // hasFileExtension ignores case, so shot.PNG passes too. A bare "-" has no extension and is
    // refused, so the picture cannot go to the standard output.
    if (!juce::File::getCurrentWorkingDirectory().getChildFile (options.outPath).hasFileExtension ("png"))
        return "the picture is written as PNG: give OUT a .png name, not \"" + options.outPath + "\"";
    return checkFiles (options);
}

// Follows the order of the render command: --set values are parsed first but applied after the
// state and the preset, so they win where the three overlap.
std::string applySettings (const ShotOptions& options, kelto::KeltoProcessor& processor)
{
    std::vector<ParameterAssignment> assignments;
    std::string error;
    if (!parseAssignments (options.sets, processor, assignments, error))
        return error;
    if (options.stateIn && !restoreStateFile (processor, *options.stateIn, error))
        return error;
    if (options.presetIn
        && !processor.loadPreset (juce::File::getCurrentWorkingDirectory().getChildFile (*options.presetIn)))
        return "cannot load preset " + *options.presetIn + ": missing, unreadable or not a preset file";

    applyAssignments (assignments, processor);
    for (const auto& warning : unusedBandWarnings (assignments, processor))
        reportWarning (warning);

    // Tested only now because the state, the preset or a --set value may each have switched the
    // band on. The Make Room value is negative and skips the test.
    if (options.selected >= 0 && !kelto::isBandUsed (processor.getParameterTree(), options.selected))
        return "--select " + std::to_string (options.selected) + ": that band is not in use (add it with --set b"
               + std::to_string (options.selected) + "_used=1)";
    if (options.selectGiven)
        processor.setSelectedBand (options.selected);
    return {};
}

// Plays the demo through every instance in real time, the editor's timers running beside it.
void play (std::vector<kelto::KeltoProcessor*> processors, double seconds)
{
    // The cast drops any fraction of a sample: 0.5 s gives 24000, and a time shorter than one
    // sample gives 0, which takes the branch below.
    const auto length = static_cast<int> (seconds * kSampleRate);
    if (length <= 0)
    {
        // Even with nothing to play, the message loop runs for 200 ms so that the editor's timers
        // and pending messages get a turn before the picture.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        return;
    }

    const auto mix = makeDemoMix (kSampleRate, seconds);
    const auto vocal = makeVocalLike (kSampleRate, seconds);
    std::vector<HostTrack> tracks (processors.size());
    for (size_t i = 0; i < processors.size(); ++i)
    {
        tracks[i].processor = processors[i];
        // The first instance plays the mix and the second, present only with --dock, the vocal.
        // The tracks hold pointers to these two local buffers, which live until the render
        // returns.
        tracks[i].input = i == 0 ? &mix : &vocal;
    }

    RenderOptions options;
    options.blockSize = kBlockSize;
    options.realtime = true;
    options.progressLabel = "playing";
    HostSimulator::render (tracks, kSampleRate, options);
}
// The band panel's unfolding and the graph's range move a step per tick: the picture shows where
// they end, however few ticks a busy machine ran while the demo played.
void settleAnimations (kelto::ui::KeltoEditor& editor)
{
    const auto& panel = editor.getBandPanel();
    // The wait runs in slices of 20 ms and ends after 3 s at the latest, so a panel that does not
    // reach its target cannot hang the command. The graph's range is not waited for but settled
    // directly afterwards.
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (panel.getUnfold() != panel.getUnfoldTarget() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    editor.getGraph().settleRange();
}
} // namespace

int runScreenshot (const std::vector<std::string>& words)
{
    if (Arguments (words).wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    ShotOptions options;
    if (const auto error = parseOptions (words, options); !error.empty())
        return reportError (error);

    // A session of its own: the picture never shows, or disturbs, the instances of a running DAW.
    auto bus = kelto::link::LinkBus::shared ("/zarvo-eq-shot-" + std::to_string (getpid()));
    kelto::KeltoProcessor processor (bus);
    // Declared out here rather than in the branch below, because processors keeps only a raw
    // pointer and the second instance must live through the playing and the snapshot.
    std::unique_ptr<kelto::KeltoProcessor> other;
    std::vector<kelto::KeltoProcessor*> processors { &processor };

    if (options.dock)
    {
        // Only --dock insists on a working link; without it the command carries on even if the bus
        // is null.
        if (bus == nullptr || !processor.isLinked())
            return reportError ("--dock needs a session link, and shared memory is unusable here");

        other = std::make_unique<kelto::KeltoProcessor> (bus);
        other->setTrackName ("Other");
        processors.push_back (other.get());
        processor.setMixOpen (true);
    }

    for (auto* instance : processors)
        HostSimulator::setLayout (*instance, 2, 0);

    // The settings go to the first instance alone; the one named "Other" keeps its defaults.
    if (const auto error = applySettings (options, processor); !error.empty())
        return reportError (error);

    // The caller owns the editor, which must be destroyed before its processor. Being declared
    // after the processor, it also goes first on the early returns below.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return reportError ("the plug-in made no editor");

    play (processors, options.playSeconds);

    // Resized before the animations settle and the render scale is set, so both apply to the final
    // size.
    if (options.width > 0)
        editor->setSize (options.width, options.height);

    // A display of that density would have the graph draw its cached layers at the picture's
    // scale; without one the editor assumes 1 and the layers would be stretched.
    if (auto* keltoEditor = dynamic_cast<kelto::ui::KeltoEditor*> (editor.get()))
    {
        settleAnimations (*keltoEditor);
        auto& graph = keltoEditor->getGraph();
        // With a current render scale of 1, --scale 3 gives 3, while --scale 0.25 is raised to the
        // lower limit of 0.5.
        graph.setRenderScale (juce::jlimit (0.5f, 4.0f, graph.getRenderScale() * options.scale));
    }

    // The image measures the window times the scale: 1296x760 at scale 2 becomes 2592x1520 pixels.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, options.scale);
    std::string error;
    if (!writePng (image, OutputFile (options.outPath), error))
        return reportError (error);

    std::printf ("%s: the %d x %d window at scale %g, %d x %d pixels, after %.1f s of the demo%s\n",
                 options.outPath.c_str(), editor->getWidth(), editor->getHeight(), static_cast<double> (options.scale),
                 image.getWidth(), image.getHeight(), options.playSeconds,
                 options.dock ? ", dock open with the track \"Other\"" : "");
    editor.reset();
    return 0;
}
} // namespace zarvo::cli
