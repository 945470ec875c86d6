#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace zarvo::standalone
{
/** Which audio device the Standalone starts on. The device the user picks in the audio settings is
    kept: JUCE's window saves the setup, and this marks it as the user's. Until the user has picked
    one, every start takes JACK when a JACK server answers, else JUCE's default device, whatever an
    earlier start saved. */
class AudioDeviceChoice final : private juce::ChangeListener
{
public:
    /** The settings entry that marks the saved setup as the user's. */
    static constexpr const char* chosenByUserKey = "audioDeviceChosenByUser";

    /** Before the window opens: unless the user chose the setup, replaces it with JACK's default
        devices when a JACK server answers, else removes it. */
    static void prepare (juce::PropertySet& settings);

    /** Watches the device manager for changes the user makes in the audio settings. */
    AudioDeviceChoice (juce::AudioDeviceManager& deviceManager, juce::PropertySet& settings);
    ~AudioDeviceChoice() override;

    AudioDeviceChoice (const AudioDeviceChoice&) = delete;
    AudioDeviceChoice& operator= (const AudioDeviceChoice&) = delete;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioDeviceManager& deviceManager;
    juce::PropertySet& settings;
};
} // namespace zarvo::standalone
