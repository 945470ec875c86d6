// Loads a built plug-in binary the way a DAW does (JUCE's own VST2, VST3 and LV2 hosting), checks
// its identity and parameters, processes audio through it and tears it down. While processing it
// counts the heap allocations and mutex acquisitions the plug-in's code makes on the audio thread;
// any allocation there is a failure. Exit status 0 when everything holds; otherwise one line
// saying what failed and status 1.
//
// usage: plugin-host VST|VST3|LV2 PATH
#include "AudioThreadAudit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "plugin-host: %s\n", message.toRawUTF8());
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

// A 1 kHz sine on both channels, a whole number of blocks long.
bool processesAudio (juce::AudioPluginInstance& plugin, AudioThreadAudit& audit, int& failures)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    plugin.setPlayConfigDetails (2, 2, rate, block);
    plugin.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    float peak = 0.0f;

    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const auto sample = static_cast<float> (0.5 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 1000.0 / rate;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        audit.arm();
        plugin.processBlock (buffer, midi);
        audit.disarm();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float value = buffer.getSample (c, i);
                if (!std::isfinite (value))
                    ++failures;
                peak = juce::jmax (peak, std::abs (value));
            }
    }

    plugin.releaseResources();
    // A plug-in without bands passes the sine through: the peak must be there.
    return peak > 0.45f && peak < 0.55f;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: plugin-host VST|VST3|LV2 PATH");

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String formatName (argv[1]);
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();
    auto format = makeFormat (formatName);
    if (format == nullptr)
        return fail ("unknown format " + formatName);

    // LV2 plug-ins are found by URI once their bundle's folder has been searched.
    juce::StringArray identifiers (path);
    if (formatName == "LV2")
        identifiers = format->searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()),
                                                     false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : identifiers)
        format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        return fail ("no plug-in found in " + path);

    const auto& description = *found.getFirst();
    // A VST2 host names the plug-in after its file; the effect name is the descriptive name.
    const auto shownName = formatName == "VST" ? description.descriptiveName : description.name;
    if (shownName != "Zarvo EQ" || description.manufacturerName != "Zarvo Music")
        return fail ("identity is \"" + shownName + "\" by \"" + description.manufacturerName + "\"");

    juce::String error;
    auto plugin = format->createInstanceFromDescription (description, 48000.0, 512, error);
    if (plugin == nullptr)
        return fail ("cannot instantiate: " + error);

    const auto& parameters = plugin->getParameters();
    if (parameters.size() < 383)
        return fail ("expected 383 parameters, found " + juce::String (parameters.size()));
    // LV2 has no parameter index: the host chooses the order. The other formats keep ours.
    const int outputGainIndex = formatName == "LV2" ? -1 : 360;
    const bool hasOutputGain = std::any_of (parameters.begin(), parameters.end(), [&] (auto* p)
                                            { return p->getName (64) == "Output Gain"
                                                     && (outputGainIndex < 0 || p->getParameterIndex() == outputGainIndex); });
    if (!hasOutputGain)
        return fail ("no \"Output Gain\" parameter where expected");

    AudioThreadAudit audit (path);
    if (!audit.foundPlugin())
        return fail ("cannot find the plug-in's code in the process");

    int nonFinite = 0;
    if (!processesAudio (*plugin, audit, nonFinite))
        return fail ("audio did not come through");
    if (nonFinite > 0)
        return fail (juce::String (nonFinite) + " output samples are not finite");

    // The plug-in's own code on the audio thread: allocations must be zero. Locks are reported:
    // JUCE's wrappers take the processor's callback lock around every block by design.
    const auto counts = audit.counts();
    std::printf ("plugin-host: %s audio thread over 40 blocks: plug-in %zu allocations, %zu locks; host %zu allocations, %zu locks\n",
                 formatName.toRawUTF8(), counts.pluginAllocations, counts.pluginLocks, counts.hostAllocations,
                 counts.hostLocks);
    if (counts.pluginAllocations > 0)
        return fail (juce::String (static_cast<int> (counts.pluginAllocations)) + " allocations on the audio thread");

    // State round trip through the wrapper.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    if (state.getSize() == 0)
        return fail ("empty state");
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    const int numParameters = parameters.size();
    plugin.reset();
    std::printf ("plugin-host: %s %s loaded, processed and unloaded (%d parameters)\n", formatName.toRawUTF8(),
                 description.name.toRawUTF8(), numParameters);
    return 0;
}
