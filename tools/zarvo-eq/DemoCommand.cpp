/*
 * Synthesises its own audio, runs it through the plug-in in three examples and prints measurements
 * beside the files it writes. Each example builds its inputs, sets up fresh processors, renders
 * through HostSimulator, prints what changed and then writes its WAV files. The examples run in
 * order and the first failed write ends the command. Failure travels up as a plain false, since
 * the error line has already been printed where it arose, and runDemo separates a signal from an
 * error by asking Interruption.
 */
#include "Arguments.h"
#include "AudioFiles.h"
#include "Commands.h"
#include "DemoMix.h"
#include "HostSimulator.h"
#include "Interruption.h"

#include "link/LinkBus.h"

#include <unistd.h>

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq demo [DIR]

Makes audio in code (no audio files ship) and runs three examples through the plug-in, writing
every input and output WAV into DIR (default ./zarvo-demo):
  1. a mix equalised with a typical setting (demo-mix.wav, demo-mix-eq.wav)
  2. Make Room: a vocal-like line on the sidechain ducks a pad (pad-made-room-sidechain.wav)
  3. a session: a Pad instance makes room for a Vocal instance over the session link
     (session-vocal.wav, session-pad.wav, session-mix.wav)
Prints what each did: the response of the equaliser at each band's frequency, measured with an
impulse through the same settings, how far Make Room ducked, and the peak of every file written
(all at or below -1 dBFS).
)";

struct DemoBand
{
    // Serves both as the type passed to addBand and as the index into filterTypeNames(), so it has
    // to be valid for both.
    int type;
    double frequency, gain, q;
    const char* purpose;
};

// Low Cut, Bell, High Shelf and a gentle Bell: clean the rumble, take out the pad's boxiness,
// open the top.
const DemoBand demoBands[] = {
    { 3, 30.0, 0.0, 0.707, "remove sub rumble" },
    { 0, 300.0, -5.0, 1.4, "take the boxiness out of the pad" },
    { 0, 2500.0, 2.0, 0.8, "bring the pad's body forward" },
    { 2, 9000.0, 3.0, 0.707, "open the top" },
};

// The printed summary spells out 8 s and 48 kHz as text, so a change here needs that text changed
// too.
constexpr double kRate = 48000.0;
constexpr double kSeconds = 8.0;

// False means either a stop request or a failed write. Only the failed write prints a line here;
// the caller has to ask Interruption which of the two it was.
bool write (const juce::File& file, const juce::AudioBuffer<float>& samples)
{
    // Asked before each file, so a signal that came during a render keeps its result from being
    // written.
    if (Interruption::requested())
        return false;

    std::string error;
    const OutputFile output (file.getFullPathName().toStdString());
    if (!writeFloatWav (output, samples, kRate, error))
    {
        reportError (error);
        return false;
    }
    std::printf ("  wrote %s (peak %.1f dBFS)\n", file.getFullPathName().toRawUTF8(), peakDb (samples));
    return true;
}

// One track through one processor, as the host renders it; the output, latency compensated.
juce::AudioBuffer<float> renderThrough (kelto::KeltoProcessor& processor, const juce::AudioBuffer<float>& input,
                                        const juce::AudioBuffer<float>* sidechain, const char* label,
                                        int* latency = nullptr)
{
    RenderOptions options;
    options.progressLabel = label;
    // The track holds only addresses, so the processor, input and sidechain have to outlive the
    // render call.
    std::vector<HostTrack> tracks (1);
    tracks[0].processor = &processor;
    tracks[0].input = &input;
    tracks[0].sidechain = sidechain;
    HostSimulator::render (tracks, kRate, options);
    if (latency != nullptr)
        *latency = tracks[0].latency;
    // A vector element is not moved out by a plain return; without std::move the whole buffer
    // would be copied.
    return std::move (tracks[0].output);
}

// The equaliser's response at each band's frequency: a unit impulse through the processor with
// the settings it rendered the mix with.
void printResponse (kelto::KeltoProcessor& processor)
{
    // 65536 samples, about 1.37 s at 48 kHz, leave the filters time to ring out. A tail cut off by
    // the end of the buffer would be absent from the measured response.
    juce::AudioBuffer<float> impulse (2, 1 << 16);
    impulse.clear();
    // With height 1 the spectrum of the output is the gain itself, so no reference level has to be
    // subtracted. Both channels get the impulse, although responseDb reads the first one only.
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    const auto response = renderThrough (processor, impulse, nullptr, "response");

    const auto& typeNames = kelto::filterTypeNames();
    std::printf ("  response at each band's frequency (an impulse through the same settings):\n");
    for (const auto& band : demoBands)
        std::printf ("    %7.0f Hz  %-10s %+6.2f dB\n", band.frequency, typeNames[band.type].toRawUTF8(),
                     responseDb (response, kRate, band.frequency));
}

// How much quieter the track got around a frequency while the source sang and in its gaps
// (phrases on the even seconds).
void printDucking (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after, double frequency)
{
    // Both are averages of decibel changes, where a negative value means the track became quieter.
    double singing = 0.0, gaps = 0.0;
    // With 8 seconds this visits 1 to 6: seconds 2, 4 and 6 count as singing, 1, 3 and 5 as gaps.
    // That makes three of each, which is where the divisor 3.0 below comes from, so another
    // kSeconds needs another divisor.
    for (int second = 1; second < static_cast<int> (kSeconds) - 1; ++second)
    {
        // Only the middle half of each second is measured, away from the fades at the phrase edges
        // and from the transition between ducked and not ducked. Both buffers have to be aligned
        // in time, or the same window would hold different audio.
        const double change = bandLevelDb (after, kRate, frequency, second + 0.25, second + 0.75)
                              - bandLevelDb (before, kRate, frequency, second + 0.25, second + 0.75);
        (second % 2 == 0 ? singing : gaps) += change / 3.0;
    }
    std::printf ("    around %4.0f Hz: %+5.1f dB while the voice sings, %+5.1f dB in its gaps\n", frequency, singing, gaps);
}

bool runEqExample (const juce::File& folder)
{
    const auto mix = makeDemoMix (kRate, kSeconds);
    kelto::KeltoProcessor processor;
    HostSimulator::setLayout (processor, 2, 0);

    const auto& typeNames = kelto::filterTypeNames();
    std::printf ("1. Equalising a mix: 8 s stereo at 48 kHz (kick, bass, pad, hats)\n");
    for (const auto& band : demoBands)
    {
        // addBand returns a slot counted from zero; the printout counts from one.
        const int slot = processor.addBand (band.type, band.frequency, band.gain, band.q);
        std::printf ("  band %d: %-10s %7.0f Hz %+5.1f dB  Q %.2f   %s\n", slot + 1,
                     typeNames[band.type].toRawUTF8(), band.frequency, band.gain, band.q, band.purpose);
    }

    // The mix goes through first and the impulse follows through the same processor, so the
    // response belongs to the bands just added.
    const auto equalised = renderThrough (processor, mix, nullptr, "demo");
    printResponse (processor);

    return write (folder.getChildFile ("demo-mix.wav"), mix) && write (folder.getChildFile ("demo-mix-eq.wav"), equalised);
}

bool runSidechainExample (const juce::File& folder)
{
    const auto pad = makePad (kRate, kSeconds);
    const auto voice = makeVocalLike (kRate, kSeconds);

    kelto::KeltoProcessor processor;
    // The sidechain is one channel wide because makeVocalLike returns a mono buffer.
    HostSimulator::setLayout (processor, 2, 1);
    auto* makeRoom = processor.getParameterTree().getParameter ("mr_on");
    // Parameter values are normalised from 0 to 1 here, so 1.0 switches it on.
    makeRoom->setValueNotifyingHost (1.0f);

    int latency = 0;
    // The compensated output lines up with pad, which the before and after comparison in
    // printDucking depends on.
    const auto ducked = renderThrough (processor, pad, &voice, "make room", &latency);

    std::printf ("2. Make Room from the sidechain: a vocal-like line on the sidechain of a pad (depth 8 dB)\n");
    std::printf ("  latency %d samples, compensated\n", latency);
    printDucking (pad, ducked, 1200.0);

    return write (folder.getChildFile ("voice.wav"), voice) && write (folder.getChildFile ("pad.wav"), pad)
           && write (folder.getChildFile ("pad-made-room-sidechain.wav"), ducked);
}

bool runSessionExample (const juce::File& folder)
{
    const auto pad = makePad (kRate, kSeconds);
    const auto mono = makeVocalLike (kRate, kSeconds);
    // The vocal track is laid out as stereo with no sidechain, so the mono line is copied to both
    // channels.
    juce::AudioBuffer<float> voice (2, mono.getNumSamples());
    voice.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    voice.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    // A session of its own, so that a running DAW's instances never join in.
    auto bus = kelto::link::LinkBus::shared ("/zarvo-eq-demo-" + std::to_string (getpid()));
    // Both instances get the same bus, which is how they can find each other. The process id in
    // its name keeps two demos running at once on separate sessions.
    kelto::KeltoProcessor vocalTrack (bus), padTrack (bus);
    vocalTrack.setTrackName ("Vocal");
    padTrack.setTrackName ("Pad");
    padTrack.getParameterTree().getParameter ("mr_on")->setValueNotifyingHost (1.0f);
    // This has to be the same text as the other track's name above.
    padTrack.setMakeRoomSource ("Vocal");
    HostSimulator::setLayout (vocalTrack, 2, 0);
    HostSimulator::setLayout (padTrack, 2, 0);

    RenderOptions options;
    options.progressLabel = "session";
    // Both tracks go into one render call, so the host simulator has the vocal and the pad at hand
    // together. Two separate renders would not let the pad follow the vocal as it plays.
    std::vector<HostTrack> tracks (2);
    tracks[0].processor = &vocalTrack;
    tracks[0].input = &voice;
    tracks[1].processor = &padTrack;
    tracks[1].input = &pad;
    HostSimulator::render (tracks, kRate, options);

    std::printf ("3. Make Room across tracks: the Pad instance follows the Vocal instance on the session link\n");
    std::printf ("  Vocal: slot %d, latency %d (mirrors the Pad's); Pad: slot %d, latency %d, source slot %d, "
                 "alignment %d\n",
                 vocalTrack.getLinkSlot(), tracks[0].latency, padTrack.getLinkSlot(), tracks[1].latency,
                 padTrack.getSourceSlot(), padTrack.getSourceSyncStatus());
    // Compares the dry pad with the second track's output; the vocal is heard only through what it
    // did to the pad.
    printDucking (pad, tracks[1].output, 1200.0);

    juce::AudioBuffer<float> mix (2, pad.getNumSamples());
    for (int c = 0; c < 2; ++c)
    {
        // The new buffer starts with undefined contents, so the first track is copied over them
        // and only the second is added. Both outputs need at least as many samples as the pad.
        mix.copyFrom (c, 0, tracks[0].output, c, 0, mix.getNumSamples());
        mix.addFrom (c, 0, tracks[1].output, c, 0, mix.getNumSamples());
    }

    return write (folder.getChildFile ("session-vocal.wav"), tracks[0].output)
           && write (folder.getChildFile ("session-pad.wav"), tracks[1].output)
           && write (folder.getChildFile ("session-mix.wav"), mix);
}
} // namespace

int runDemo (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    std::vector<std::string> positionals;
    if (!arguments.takePositionals (positionals, 0, 1))
        return reportError (arguments.error());

    // An absolute DIR is used as it stands, a relative one is taken from the working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (
        positionals.empty() ? juce::String ("zarvo-demo") : juce::String (positionals[0]));
    std::string error;
    // Puts the first output name to the check before anything is rendered, so a refusal comes at
    // once and not after the first example's work.
    if (!OutputFile (folder.getChildFile ("demo-mix.wav").getFullPathName().toStdString()).check (error))
        return reportError (error);

    std::printf ("Zarvo EQ demo\n\n");
    // The second and third examples are skipped once one fails. The bare 2 needs no message of its
    // own because write has printed it.
    if (!runEqExample (folder) || !runSidechainExample (folder) || !runSessionExample (folder))
        return Interruption::requested() ? Interruption::report() : 2;
    return 0;
}
} // namespace zarvo::cli
