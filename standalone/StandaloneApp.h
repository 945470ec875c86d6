#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace juce
{
class StandaloneFilterWindow;
}

namespace zarvo::standalone
{
class AudioDeviceChoice;
class QuitSignals;

/** The Standalone program: JUCE's plug-in window with its audio settings, started on JACK while
    the user has chosen no device and a JACK server answers, with the sidechain on the third and
    fourth inputs, and ending on SIGTERM or SIGINT as it does when its window is closed. */
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<AudioDeviceChoice> deviceChoice;
};
} // namespace zarvo::standalone
