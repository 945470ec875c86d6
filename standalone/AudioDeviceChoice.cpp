#include "AudioDeviceChoice.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace zarvo::standalone
{
namespace
{
// Where JUCE's Standalone window keeps the device setup (StandalonePluginHolder).
constexpr const char* kSetupKey = "audioSetup";

// A setup on JACK's default devices, as the device manager reads it, or none when no JACK server
// answers or it has no client to connect to. JUCE loads libjack only here and when JACK is used.
std::unique_ptr<juce::XmlElement> jackSetup()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    const auto inputs = jack->getDeviceNames (true);
    const auto outputs = jack->getDeviceNames (false);
    if (outputs.isEmpty())
        return {};

    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", jack->getTypeName());
    setup->setAttribute ("audioOutputDeviceName", outputs[jack->getDefaultDeviceIndex (false)]);
    if (!inputs.isEmpty())
        setup->setAttribute ("audioInputDeviceName", inputs[jack->getDefaultDeviceIndex (true)]);
    return setup;
}

bool holdsDeviceSelector (juce::Component& component)
{
    if (dynamic_cast<juce::AudioDeviceSelectorComponent*> (&component) != nullptr)
        return true;

    for (auto* child : component.getChildren())
        if (holdsDeviceSelector (*child))
            return true;

    return false;
}

bool audioSettingsOnScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int index = 0; index < desktop.getNumComponents(); ++index)
        if (auto* window = desktop.getComponent (index); window != nullptr && holdsDeviceSelector (*window))
            return true;

    return false;
}
} // namespace

void AudioDeviceChoice::prepare (juce::PropertySet& settings)
{
    if (settings.getBoolValue (chosenByUserKey))
        return;

    if (const auto setup = jackSetup())
        settings.setValue (kSetupKey, setup.get());
    else
        settings.removeValue (kSetupKey);
}

AudioDeviceChoice::AudioDeviceChoice (juce::AudioDeviceManager& deviceManagerToWatch, juce::PropertySet& settingsToMark)
    : deviceManager (deviceManagerToWatch), settings (settingsToMark)
{
    deviceManager.addChangeListener (this);
}

AudioDeviceChoice::~AudioDeviceChoice()
{
    deviceManager.removeChangeListener (this);
}

void AudioDeviceChoice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Only the user changes the device while the audio settings are on screen; the device
    // manager's own changes (the start, a device that went away) come with them closed.
    if (audioSettingsOnScreen())
        settings.setValue (chosenByUserKey, true);
}
} // namespace zarvo::standalone
