// Loads a built plug-in binary the way a DAW does (JUCE's own VST2, VST3 and LV2 hosting) and checks
// it as a host sees it: identity, parameters, its one program and that program's name, the buses it
// offers (for VST2 also the flags of every pin), audio through it while counting what the plug-in's
// code does on the audio thread (any allocation there is a failure), Make Room cutting from the
// sidechain when the host connects it and nothing going wrong when the host leaves it unconnected,
// the state round trip and teardown. Prints one line per failed check; exit status 0 when all hold,
// else 1.
//
// usage: plugin-host VST|VST3 PATH
//        plugin-host LV2 BUNDLE URI
//        plugin-host editor-cycles VST3 PATH CYCLES   (see EditorCycles.h; needs a display)
//        plugin-host teardown-cycles VST|VST3|LV2 PATH [URI] CYCLES   (see TeardownCycles.h)
// An LV2 plug-in is picked by its URI from the bundle's folder, whatever else is installed.
#include "AudioThreadAudit.h"
#include "EditorCycles.h"
#include "IdleWakeUps.h"
#include "HostLoop.h"
#include "TeardownCycles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}

namespace
{
using hostLoop::kBlock;
using hostLoop::kRate;

/** Collects failed checks, one line each. */
struct Checks
{
    int failed = 0;

    void fail (const juce::String& message)
    {
        std::fprintf (stderr, "plugin-host: %s\n", message.toRawUTF8());
        ++failed;
    }
};

int stop (Checks& checks, const juce::String& message)
{
    checks.fail (message);
    return 1;
}

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST")
        return std::make_unique<juce::VSTPluginFormat>();
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    if (name == "LV2")
        return std::make_unique<juce::LV2PluginFormat>();
    return {};
}

/** VST2 and VST3 name a file. JUCE's LV2 host always knows the plug-ins of the system folders too:
    it adds the bundle's folder and then asks for the one URI. */
std::unique_ptr<juce::PluginDescription> findPlugin (juce::AudioPluginFormat& format,
                                                     const juce::String& formatName, const juce::String& path,
                                                     const juce::String& uri)
{
    juce::OwnedArray<juce::PluginDescription> found;
    if (formatName == "LV2")
    {
        format.searchPathsForPlugins (
            juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), false, false);
        format.findAllTypesForFile (found, uri);
    }
    else
    {
        format.findAllTypesForFile (found, path);
    }

    if (found.size() != 1)
        return {};
    return std::make_unique<juce::PluginDescription> (*found.getFirst());
}

bool hasParameter (juce::AudioPluginInstance& plugin, const juce::String& name, int index)
{
    const auto& parameters = plugin.getParameters();
    return std::any_of (
        parameters.begin(), parameters.end(),
        [&] (auto* p) { return p->getName (64) == name && (index < 0 || p->getParameterIndex() == index); });
}

void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            parameter->setValueNotifyingHost (normalised);
}

/** Both main buses stereo; the sidechain (the second input bus, when there is one) stereo or off. */
bool setLayout (juce::AudioPluginInstance& plugin, bool sidechainOn)
{
    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) =
            sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    else if (sidechainOn)
        return false;

    return plugin.setBusesLayout (layout);
}

/** The program names a VST3 plug-in publishes in its program lists, read the way a validator
    reads them (JUCE's host shows programs only for a plug-in with more than one). */
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
{
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    plugin.getExtensions (finder);

    juce::StringArray names;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (finder.component == nullptr ||
        finder.component->queryInterface (Steinberg::Vst::IUnitInfo::iid,
                                          reinterpret_cast<void**> (&units)) != Steinberg::kResultOk)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info{};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name{};
            units->getProgramName (info.id, program, name);
            names.add (juce::String (
                juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

/** The one program, named "Default": validators refuse a program without a name. */
void checkProgram (juce::AudioPluginInstance& plugin, const juce::String& formatName, Checks& checks)
{
    juce::StringArray names;
    if (formatName == "VST3")
        names = vst3ProgramNames (plugin);
    else
        for (int program = 0; program < plugin.getNumPrograms(); ++program)
            names.add (plugin.getProgramName (program));

    if (names != juce::StringArray ("Default"))
        checks.fail (juce::String (names.size()) + " programs named \"" + names.joinIntoString ("\", \"") +
                     "\"; expected one named \"Default\"");
}

/** What a VST2 host reads about every pin, and the buses JUCE's VST2 host builds from that. */
void checkVst2Pins (juce::AudioPluginInstance& plugin, Checks& checks)
{
    // The flag bits as the VST 2.4 interface defines them, independent of the header the plug-in
    // was built with.
    constexpr int active = 1, stereo = 2, useSpeaker = 4;
    struct Pin
    {
        bool input;
        int index;
        int flags;
    };
    const Pin pins[] = {
        {true, 0, active | stereo | useSpeaker},  {true, 1, active | useSpeaker},
        {true, 2, active | stereo | useSpeaker},  {true, 3, active | useSpeaker},
        {false, 0, active | stereo | useSpeaker}, {false, 1, active | useSpeaker},
    };

    struct EffectFinder : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override
        {
            effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr());
        }
        Vst2::AEffect* effect = nullptr;
    } finder;
    plugin.getExtensions (finder);

    auto* effect = finder.effect;
    if (effect == nullptr)
        return checks.fail ("no VST2 effect behind the instance");

    for (const auto& pin : pins)
    {
        Vst2::VstPinProperties properties{};
        const auto opcode = pin.input ? Vst2::effGetInputProperties : Vst2::effGetOutputProperties;
        const auto where = juce::String (pin.input ? "input" : "output") + " pin " + juce::String (pin.index);
        if (effect->dispatcher (effect, opcode, pin.index, 0, &properties, 0.0f) == 0)
            checks.fail (where + " has no properties");
        else if ((properties.flags & (active | stereo | useSpeaker)) != pin.flags)
            checks.fail (where + " has flags " + juce::String (properties.flags) + ", expected " +
                         juce::String (pin.flags));
    }

    const auto stereoBus = [&] (bool input, int index)
    {
        const auto* bus = plugin.getBus (input, index);
        return bus != nullptr && bus->getDefaultLayout() == juce::AudioChannelSet::stereo();
    };
    if (plugin.getBusCount (true) != 2 || !stereoBus (true, 0) || !stereoBus (true, 1) ||
        plugin.getBusCount (false) != 1 || !stereoBus (false, 0))
        checks.fail (
            "a host sees " + juce::String (plugin.getBusCount (true)) + " input and " +
            juce::String (plugin.getBusCount (false)) +
            " output buses; expected a stereo main pair, a stereo sidechain pair and a stereo output");
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    double sum = 0.0;
    for (int i = start; i < start + numSamples; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return std::sqrt (sum / numSamples);
}

/** Runs blocks of kBlock through the plug-in: a 1 kHz sine of mainLevel on the main pair and of
    sidechainLevel on the sidechain pair when the plug-in has one. Returns the main output. */
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, int numBlocks, float mainLevel,
                               float sidechainLevel, AudioThreadAudit* audit)
{
    plugin.prepareToPlay (kRate, kBlock);
    const int inputs = plugin.getTotalNumInputChannels();
    juce::AudioBuffer<float> buffer (juce::jmax (inputs, plugin.getTotalNumOutputChannels()), kBlock);
    juce::AudioBuffer<float> output (2, numBlocks * kBlock);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < kBlock; ++i)
        {
            const auto sine = static_cast<float> (
                std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (b * kBlock + i) / kRate));
            for (int c = 0; c < inputs; ++c)
                buffer.setSample (c, i, (c < 2 ? mainLevel : sidechainLevel) * sine);
        }

        if (audit != nullptr)
            audit->arm();
        plugin.processBlock (buffer, midi);
        if (audit != nullptr)
            audit->disarm();

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * kBlock, buffer, c, 0, kBlock);
    }

    plugin.releaseResources();
    return output;
}

int countNonFinite (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            count += std::isfinite (buffer.getSample (c, i)) ? 0 : 1;
    return count;
}

/** 40 blocks through a plug-in without bands: the sine comes through, and the plug-in's own code
    allocates nothing on the audio thread. */
void checkAudioPath (juce::AudioPluginInstance& plugin, const juce::String& formatName,
                     AudioThreadAudit& audit, Checks& checks)
{
    if (!setLayout (plugin, false) && plugin.getMainBusNumInputChannels() != 2)
        return checks.fail ("no stereo layout");

    const auto output = play (plugin, 40, 0.5f, 0.0f, &audit);
    if (const int bad = countNonFinite (output); bad > 0)
        checks.fail (juce::String (bad) + " output samples are not finite");
    if (const auto peak = output.getMagnitude (0, output.getNumSamples()); peak < 0.45f || peak > 0.55f)
        checks.fail ("audio did not come through (peak " + juce::String (peak) + ")");

    // The plug-in's own code on the audio thread: allocations must be zero. Locks are reported:
    // JUCE's wrappers take the processor's callback lock around every block by design.
    const auto counts = audit.counts();
    std::printf ("plugin-host: %s audio thread over 40 blocks: plug-in %zu allocations, %zu locks; host %zu "
                 "allocations, %zu locks\n",
                 formatName.toRawUTF8(), counts.pluginAllocations, counts.pluginLocks, counts.hostAllocations,
                 counts.hostLocks);
    if (counts.pluginAllocations > 0)
        checks.fail (juce::String (static_cast<int> (counts.pluginAllocations)) +
                     " allocations on the audio thread");
}

/** Make Room with the sidechain as its source: a sidechain masking the track cuts it when the host
    connects the sidechain; a sidechain the host leaves unconnected reads as silence and cuts
    nothing. Levels over the last quarter second of 1.5 s, after Make Room's latency. */
void checkSidechain (juce::AudioPluginInstance& plugin, const juce::String& formatName, Checks& checks)
{
    constexpr int blocks = 141;
    constexpr int measured = 12000;
    constexpr float mainLevel = 0.25f;
    setParameter (plugin, "Make Room", 1.0f);

    const auto levelChange = [&] (const juce::AudioBuffer<float>& output, const char* what)
    {
        if (const int bad = countNonFinite (output); bad > 0)
            checks.fail (juce::String (bad) + " output samples are not finite with the sidechain " + what);
        const double input = mainLevel / std::sqrt (2.0);
        return 20.0 * std::log10 (rms (output, 0, output.getNumSamples() - measured, measured) / input);
    };

    if (!setLayout (plugin, true))
        return checks.fail ("the host cannot connect a stereo sidechain");
    const auto cut = levelChange (play (plugin, blocks, mainLevel, 0.5f, nullptr), "connected");
    std::printf ("plugin-host: %s Make Room with the sidechain connected: %.1f dB\n", formatName.toRawUTF8(),
                 cut);
    if (!(cut < -3.0))
        checks.fail ("Make Room did not cut for a connected sidechain (" + juce::String (cut, 1) + " dB)");

    // A VST2 plug-in's pins are always there: only the other formats can leave the sidechain out.
    if (!setLayout (plugin, false))
    {
        if (formatName != "VST")
            checks.fail ("the host cannot leave the sidechain unconnected");
        return;
    }
    const auto untouched = levelChange (play (plugin, blocks, mainLevel, 0.0f, nullptr), "unconnected");
    std::printf ("plugin-host: %s Make Room with the sidechain unconnected: %.1f dB\n",
                 formatName.toRawUTF8(), untouched);
    if (!(std::abs (untouched) < 0.5))
        checks.fail ("Make Room changed the level without a sidechain (" + juce::String (untouched, 1) +
                     " dB)");
    setParameter (plugin, "Make Room", 0.0f);
}
} // namespace

/** With no editor open, the plug-in's wrapper runs a message thread of its own: it wakes for the
    instance's timers and messages, never to look for work that is not there. The host's own loop
    is still while this thread sleeps. JUCE's LV2 host runs a worker thread that looks for work
    every millisecond itself, so the check holds for the VST2 and VST3 hosts. */
void checkIdleWakeUps (const juce::String& formatName, Checks& checks)
{
    if (formatName == "LV2")
        return;

    // The housekeeping timer ticks 50 times a second, and each tick wakes the timer thread and the
    // message thread a few times; a loop that looked for work every millisecond woke a thousand.
    constexpr double kMostWakeUps = 400.0;
    const auto wakeUps = busiestOtherThreadWakeUpsPerSecond (2.0);
    if (wakeUps > kMostWakeUps)
        checks.fail ("a thread of the plug-in woke " + juce::String (juce::roundToInt (wakeUps))
                     + " times a second with no editor and no audio");
    else
        std::printf ("plugin-host: with no editor and no audio, the busiest thread woke %.0f times a second\n",
                     wakeUps);
}

/** The editor-cycles mode: the plug-in by its identity, then its editor opened and closed. */
int editorCyclesMain (int argc, char** argv)
{
    const int cycles = argc == 5 ? juce::String (argv[4]).getIntValue() : 0;
    if (cycles < 1)
    {
        std::fprintf (stderr, "usage: plugin-host editor-cycles VST|VST3 PATH CYCLES\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String formatName (argv[2]);
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]).getFullPathName();
    auto format = makeFormat (formatName);
    Checks checks;
    if (format == nullptr || formatName == "LV2")
        return stop (checks, "editor-cycles takes VST or VST3, not " + formatName);

    const auto description = findPlugin (*format, formatName, path, {});
    if (description == nullptr || description->name != "Zarvo EQ" || description->manufacturerName != "Zarvo Music")
        return stop (checks, "no Zarvo EQ plug-in found in " + path);

    juce::String error;
    auto plugin = format->createInstanceFromDescription (*description, kRate, kBlock, error);
    if (plugin == nullptr)
        return stop (checks, "cannot instantiate: " + error);

    const int failures = runEditorCycles (*plugin, cycles);
    plugin.reset();
    if (failures > 0)
        return 1;

    std::printf ("plugin-host: %s editor opened and closed %d times while audio ran\n", formatName.toRawUTF8(), cycles);
    return 0;
}

/** The teardown-cycles mode: the plug-in by its identity, then made and destroyed again and again. */
int teardownCyclesMain (int argc, char** argv)
{
    const juce::String formatName (argc > 2 ? argv[2] : "");
    const int expectedArguments = formatName == "LV2" ? 6 : 5;
    const int cycles = argc == expectedArguments ? juce::String (argv[argc - 1]).getIntValue() : 0;
    if (cycles < 1)
    {
        std::fprintf (stderr, "usage: plugin-host teardown-cycles VST|VST3 PATH CYCLES\n"
                              "       plugin-host teardown-cycles LV2 BUNDLE URI CYCLES\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]).getFullPathName();
    const juce::String uri (formatName == "LV2" ? argv[4] : "");
    auto format = makeFormat (formatName);
    Checks checks;
    if (format == nullptr)
        return stop (checks, "unknown format " + formatName);

    const auto description = findPlugin (*format, formatName, path, uri);
    if (description == nullptr || description->manufacturerName != "Zarvo Music")
        return stop (checks, "no Zarvo EQ plug-in found in " + path);

    if (runTeardownCycles (*format, *description, cycles) > 0)
        return 1;

    std::printf ("plugin-host: %s made, run and destroyed %d times, driven from a thread of the host's own\n",
                 formatName.toRawUTF8(), cycles);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "editor-cycles")
        return editorCyclesMain (argc, argv);
    if (argc > 1 && juce::String (argv[1]) == "teardown-cycles")
        return teardownCyclesMain (argc, argv);

    const juce::String formatName (argc > 1 ? argv[1] : "");
    if (argc != (formatName == "LV2" ? 4 : 3))
    {
        std::fprintf (stderr, "usage: plugin-host VST|VST3 PATH\n       plugin-host LV2 BUNDLE URI\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();
    const juce::String uri (argc > 3 ? argv[3] : "");
    auto format = makeFormat (formatName);
    Checks checks;
    if (format == nullptr)
        return stop (checks, "unknown format " + formatName);

    const auto description = findPlugin (*format, formatName, path, uri);
    if (description == nullptr)
        return stop (checks, "no plug-in found in " + path +
                                 (uri.isNotEmpty() ? " with the URI " + uri : juce::String()));

    // A VST2 host names the plug-in after its file; the effect name is the descriptive name.
    const auto shownName = formatName == "VST" ? description->descriptiveName : description->name;
    if (shownName != "Zarvo EQ" || description->manufacturerName != "Zarvo Music")
        return stop (checks,
                     "identity is \"" + shownName + "\" by \"" + description->manufacturerName + "\"");

    juce::String error;
    auto plugin = format->createInstanceFromDescription (*description, kRate, kBlock, error);
    if (plugin == nullptr)
        return stop (checks, "cannot instantiate: " + error);

    const int numParameters = plugin->getParameters().size();
    if (numParameters < 383)
        checks.fail ("expected 383 parameters, found " + juce::String (numParameters));
    // LV2 has no parameter index: the host chooses the order. The other formats keep ours.
    if (!hasParameter (*plugin, "Output Gain", formatName == "LV2" ? -1 : 360))
        checks.fail ("no \"Output Gain\" parameter where expected");

    checkProgram (*plugin, formatName, checks);
    if (formatName == "VST")
        checkVst2Pins (*plugin, checks);

    checkIdleWakeUps (formatName, checks);

    AudioThreadAudit audit (path);
    if (!audit.foundPlugin())
        return stop (checks, "cannot find the plug-in's code in the process");

    checkAudioPath (*plugin, formatName, audit, checks);
    checkSidechain (*plugin, formatName, checks);

    // State round trip through the wrapper.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    if (state.getSize() == 0)
        checks.fail ("empty state");
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    plugin.reset();
    if (checks.failed > 0)
        return 1;

    std::printf ("plugin-host: %s %s loaded, processed and unloaded (%d parameters)\n",
                 formatName.toRawUTF8(), description->name.toRawUTF8(), numParameters);
    return 0;
}
