/*
 * Takes a picture of each track's editor after playing a short excerpt. takeOptions stores the
 * folder and scale. write does nothing without a folder; otherwise it opens the editors, lets
 * replay choose a window with bestStart, cut it with excerpt and render it, and only then
 * snapshots each editor. The editors must exist before the replay, because their timers have to
 * run while it plays.
 */
#include "SessionScreenshots.h"

#include "PngFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>

namespace zarvo::cli
{
namespace
{
constexpr double kReplaySeconds = 2.0; // enough for every dock lane to fill its 18-step history
constexpr int kReplayBlock = 512;
constexpr int kLoudnessHops = 8;       // per replay window, for choosing what to play
constexpr double kSmallestScale = 0.25, kLargestScale = 4.0;

// Energy of one track's input per hop of samples, all channels together.
std::vector<double> hopEnergies (const juce::AudioBuffer<float>& input, int hop, size_t hops)
{
    // hops must exceed the last sample index divided by hop, or the sum below runs off the end.
    // bestStart sizes it from the longest track, so shorter tracks leave their later hops at zero.
    std::vector<double> energy (hops, 0.0);
    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        const auto* samples = input.getReadPointer (c);
        for (int i = 0; i < input.getNumSamples(); ++i)
            energy[(size_t) (i / hop)] += (double) samples[i] * samples[i];
    }
    return energy;
}

// The start of the window of the given length where every track sounds most, over the window and
// at its end in particular: the docks draw the end of what was played as their newest curve.
int bestStart (const std::vector<HostTrack>& tracks, int window)
{
    int length = 0;
    for (const auto& track : tracks)
        length = juce::jmax (length, track.input->getNumSamples());
    // Nothing to choose here; excerpt pads a short input with silence.
    if (length <= window)
        return 0;

    // At 48 kHz the window is 96000 samples and a hop 12000. The minimum of 1 keeps a window under
    // eight samples from giving a hop of 0, by which the code below would divide.
    const int hop = juce::jmax (1, window / kLoudnessHops);
    // The extra hop takes the remainder: of 100000 samples at 12000 a hop, 96000 fill eight hops
    // and 4000 go into the ninth.
    const auto hops = (size_t) (length / hop + 1);
    std::vector<std::vector<double>> energies;
    for (const auto& track : tracks)
        energies.push_back (hopEnergies (*track.input, hop, hops));

    constexpr double floor = 1.0e-9; // keeps a silent track from ruling out every window
    int best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int start = 0; start + window <= length; start += hop)
    {
        // With a hop of 12000 and a window of 96000, start 24000 covers hops 2 to 9; end is 10 and
        // is itself excluded.
        const auto first = (size_t) (start / hop), end = (size_t) ((start + window) / hop);
        double score = 0.0;
        for (const auto& energy : energies)
        {
            double total = 0.0;
            for (auto h = first; h < end; ++h)
                total += energy[h];
            // Adding logarithms ranks windows by the product of the energies, so a loud track does
            // not easily make up for a nearly silent one: totals of 1 and 1 add 0, while 100 and
            // 0.0001 add -2. The last hop counts a second time on its own.
            score += std::log10 (total + floor) + std::log10 (energy[end - 1] + floor);
        }

        // Strictly greater, so that equal scores keep the earliest window.
        if (score > bestScore)
        {
            bestScore = score;
            best = start;
        }
    }
    return best;
}

juce::AudioBuffer<float> excerpt (const juce::AudioBuffer<float>& input, int start, int length)
{
    juce::AudioBuffer<float> part (input.getNumChannels(), length);
    part.clear();
    // Zero when the track ends before start. With start 24000 and length 96000, an input of 100000
    // samples gives 76000, and the remaining 20000 stay silent from the clear above.
    const int available = juce::jlimit (0, length, input.getNumSamples() - start);
    for (int c = 0; c < input.getNumChannels(); ++c)
        if (available > 0)
            part.copyFrom (c, 0, input, c, start, available);
    return part;
}

// Plays the excerpt through every instance in real time while their editors' timers run.
void replay (std::vector<HostTrack>& tracks, double sampleRate)
{
    const int window = (int) (kReplaySeconds * sampleRate);
    const int start = bestStart (tracks, window);

    std::vector<juce::AudioBuffer<float>> inputs;
    // The tracks below keep pointers to these buffers, so the vector must not reallocate while it
    // grows.
    inputs.reserve (tracks.size());
    std::vector<HostTrack> replayed (tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        inputs.push_back (excerpt (*tracks[i].input, start, window));
        replayed[i].processor = tracks[i].processor;
        replayed[i].input = &inputs.back();
    }

    RenderOptions options;
    options.blockSize = kReplayBlock;
    options.realtime = true;
    options.progressLabel = "pictures";
    HostSimulator::render (replayed, sampleRate, options);
}

// Names are compared in lower case, so that two tracks do not share a file where the file system
// ignores case: Bass, bass and BASS become Bass.png, bass-2.png and BASS-3.png. taken must live
// across all calls of one run.
juce::File pictureFile (const juce::File& folder, const juce::String& trackName, std::set<juce::String>& taken)
{
    const auto base = juce::File::createLegalFileName (trackName);
    auto name = base;
    for (int n = 2; taken.count (name.toLowerCase()) != 0; ++n)
        name = base + "-" + juce::String (n);
    taken.insert (name.toLowerCase());
    return folder.getChildFile (name + ".png");
}
} // namespace

bool SessionScreenshots::takeOptions (Arguments& arguments)
{
    std::optional<std::string> scaleText;
    if (! arguments.takeOption ("--screenshot", folder) || ! arguments.takeOption ("--screenshot-scale", scaleText))
        return false;

    double number = 0.0;
    if (scaleText && (! parseNumber (*scaleText, number) || number < kSmallestScale || number > kLargestScale))
        return arguments.fail ("--screenshot-scale takes a number from 0.25 to 4, not \"" + *scaleText + "\"");
    if (scaleText && ! folder)
        return arguments.fail ("--screenshot-scale needs --screenshot DIR");
    if (scaleText)
        scale = (float) number;
    return true;
}

bool SessionScreenshots::write (std::vector<HostTrack>& tracks, double sampleRate, std::string& error) const
{
    if (! folder)
        return true;

    // A relative folder is resolved against the working directory; an absolute path is used as it
    // is.
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (*folder));
    if (! directory.createDirectory())
    {
        error = "cannot create the picture folder " + directory.getFullPathName().toStdString();
        return false;
    }

    // One entry per track, null ones included, so that editors[i] and tracks[i] stay paired. These
    // pointers own the editors and delete them on each return below.
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (auto& track : tracks)
    {
        track.processor->setMixOpen (true);
        editors.emplace_back (track.processor->createEditorIfNeeded());
    }

    replay (tracks, sampleRate);

    std::set<juce::String> taken;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto* editor = editors[i].get();
        if (editor == nullptr)
            continue;

        const auto name = tracks[i].processor->getTrackName();
        const auto file = pictureFile (directory, name, taken);
        // The scale multiplies the pixel size: an editor of 900 x 600 at scale 2 gives 1800 x
        // 1200.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        // Stops at the first failure; pictures already written stay in the folder.
        if (! writePng (image, OutputFile (file.getFullPathName().toStdString()), error))
            return false;

        std::printf ("%-16s %d x %d pixels%s -> %s\n", name.toRawUTF8(), image.getWidth(), image.getHeight(),
                     tracks[i].processor->isLinked() ? "" : " (not linked: no dock)",
                     file.getFullPathName().toRawUTF8());
    }
    return true;
}
} // namespace zarvo::cli
