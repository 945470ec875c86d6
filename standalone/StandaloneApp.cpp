#include "StandaloneApp.h"

#include "AudioDeviceChoice.h"
#include "QuitSignals.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace zarvo::standalone
{
namespace
{
// The main pair, then the sidechain pair: the device is asked for both, and on JACK each channel
// is a port of its own (in_1, in_2 the input, in_3, in_4 the sidechain).
constexpr short kInputChannels = 4;
constexpr short kOutputChannels = 2;

// JUCE's Standalone holder disables every bus but the main ones when it makes the processor; the
// sidechain comes back here, with the processor taken off the player meanwhile.
void enableSidechain (juce::StandalonePluginHolder& holder)
{
    holder.stopPlaying();
    holder.processor->enableAllBuses();
    holder.startPlaying();
}
} // namespace

StandaloneApp::StandaloneApp()
{
    // The settings file of JUCE's own Standalone application (~/.config/Zarvo EQ.settings), so a
    // user's saved devices and state carry over.
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    properties.setStorageParameters (options);
}

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return JucePlugin_Name;
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    auto& settings = *properties.getUserSettings();
    AudioDeviceChoice::prepare (settings);

    juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
    channels.add ({ kInputChannels, kOutputChannels });
    window = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        &settings, false, juce::String(), nullptr, channels);

    enableSidechain (*window->getPluginHolder());
    deviceChoice = std::make_unique<AudioDeviceChoice> (window->getDeviceManager(), settings);
    window->setVisible (true);
}

void StandaloneApp::shutdown()
{
    deviceChoice = nullptr;
    window = nullptr;
    quitSignals = nullptr;
    properties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (window != nullptr)
        window->getPluginHolder()->savePluginState();

    // A modal dialog (a file chooser, say) ends first; then the question is asked again.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}
} // namespace zarvo::standalone

// JUCE's Standalone wrapper starts the application this returns (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new zarvo::standalone::StandaloneApp();
}
