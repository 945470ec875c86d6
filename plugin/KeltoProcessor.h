#pragma once

#include "BusLayout.h"
#include "EngineRunner.h"
#include "EngineSettingsFeed.h"
#include "HostLogWriter.h"
#include "MakeRoomSource.h"
#include "OversamplerBank.h"
#include "ParameterLayout.h"
#include "ParameterPointers.h"
#include "PresetStore.h"
#include "SessionMembership.h"
#include "StatusPublisher.h"
#include "TrackIdentity.h"
#include "link/LinkMember.h"
#include "dsp/DelayLine.h"
#include "dsp/EqEngine.h"
#include "dsp/MirrorDelayLine.h"
#include "dsp/SoftBypass.h"
#include "dsp/SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kelto
{
/** The plug-in instance: parameters, buses and the audio path around the equaliser engine.
    The audio thread runs processBlock and processBlockBypassed without locks or allocation; everything
    else runs on the message thread, in collaborators the processor owns and wires: the session
    membership, the host log writer, the preset store (presets, A/B, undo), the track identity and
    the Make Room source. The audio path hands its link status to the status publisher and its
    oversampled engine run to the engine runner. */
class KeltoProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    /** Joins the machine's session link, or the given bus (a private region for a render). */
    explicit KeltoProcessor (std::shared_ptr<link::LinkBus> linkBus = nullptr);
    ~KeltoProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Zarvo EQ"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Plug-in validators refuse a program without a name, and LV2 labels its preset with it.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override { return busLayout::isSupported (layouts); }
    void updateTrackProperties (const TrackProperties& properties) override { identity.takeHostProperties (properties); }

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const ParameterPointers& getParameterPointers() const noexcept { return pointers; }
    std::uint32_t getLayoutHash() const noexcept { return layoutHash; }

    /** Band pool operations with the processor's own non-parameter state (solo, selection). */
    int addBand (int type, double frequency, double gain, double q);
    void removeBand (int band);
    dsp::BandSettings bandSettings (int band) const noexcept;

    bool getSoloFlag (int band) const noexcept;
    void setSoloFlag (int band, bool on) noexcept;

    int getSelectedBand() const noexcept { return selectedBand.load(); }
    void setSelectedBand (int band) noexcept { selectedBand.store (band); }

    bool isMixOpen() const noexcept { return mixOpen.load(); }
    void setMixOpen (bool on) noexcept { mixOpen.store (on); }
    bool isOverlayOn() const noexcept { return overlayOn.load(); }
    void setOverlayOn (bool on) noexcept { overlayOn.store (on); }

    /** The latency this instance's own processing needs, in host samples. */
    int getLatencyOwn() const noexcept { return latencyOwn.load(); }

    /** The longest latency that instances following this one announce; 0 while unlinked. */
    int getMirrorLatency() const noexcept { return session.getMirrorLatency(); }

    bool isLeadMirrorOn() const noexcept { return leadMirror; }

    /** The oversampling index (0..2) the audio path runs at. */
    int getOversamplingIndex() const noexcept { return oversamplingIndex.load(); }

    /** The latency last reported to the host; readable from the audio thread. */
    int getReportedLatency() const noexcept { return latencyReported.load(); }

    /** Where the sub-block being processed starts in the host's block. Audio thread. */
    int getSubBlockOffset() const noexcept { return subBlockOffset; }

    /** The main oversampler's exact latency at the index in force, in host samples. */
    float getOversamplerLatency() const noexcept { return static_cast<float> (oversamplers.mainLatency (oversamplingIndex.load())); }

    /** Samples processed since the last prepare. */
    std::int64_t getBlockSampleCounter() const noexcept { return blockSampleCounter; }

    /** The host position of the sub-block being processed; unknown (INT64_MIN) when the transport
        is stopped or the host gives no sample time. Audio thread. */
    std::int64_t readHostPosition() const;

    /** The host position of the last block's mono capture (INT64_MIN when unknown). */
    std::int64_t getCaptureHostPosition() const noexcept { return captureHostPosition; }

    juce::ChangeBroadcaster& getStateChangeBroadcaster() noexcept { return stateChanged; }

    /** The display spectra; update and read them on the message thread only. */
    dsp::SpectrumAnalyzer& getAnalyzer() noexcept { return analyzer; }

    /** Set by an editor that listens to the broadcaster: whole-state replacements then send it a
        change message. */
    void setEditorListening (bool listening) noexcept { editorListening.store (listening); }

    //==============================================================================
    /** Replaces every parameter with the tree's values (unusable entries are skipped, and of
        repeated ones only the last counts), clears the solo flags and tells a listening editor.
        Shared by host state, undo, A/B and presets. */
    void restoreState (const juce::ValueTree& state);

    /** Sets every parameter to its default, clears solo and selection, names the preset "Default"
        and records an undo step. */
    void resetToDefault();

    // Presets, A/B and undo: see PresetStore.
    static juce::File presetsFolder() { return PresetStore::folder(); }
    static juce::Array<juce::File> listPresets() { return PresetStore::list(); }
    bool savePreset (const juce::String& name) { return presets.save (name); }
    bool loadPreset (const juce::File& file) { return presets.load (file); }
    juce::String getPresetName() const { return presets.getName(); }
    void switchAB() { presets.switchAB(); }
    void copyToOtherSlot() { presets.copyToOtherSlot(); }
    bool isSlotB() const noexcept { return presets.isSlotB(); }
    void pushUndoStep() { presets.pushUndoStep(); }
    void undo() { presets.undo(); }
    void redo() { presets.redo(); }
    bool canUndo() const noexcept { return presets.canUndo(); }
    bool canRedo() const noexcept { return presets.canRedo(); }

    // The track's name and colour: see TrackIdentity.
    juce::String getUserTrackName() const { return identity.getUserName(); }
    void setTrackName (const juce::String& name) { identity.setUserName (name); }
    juce::String getTrackName() const { return identity.getName (getLinkSlot()); }
    juce::uint32 getTrackColour() const { return identity.getColour (getLinkSlot()); }

    // The track Make Room follows (empty for the sidechain): see MakeRoomSource.
    juce::String getMakeRoomSource() const { return makeRoomSource.getName(); }
    void setMakeRoomSource (const juce::String& name) { makeRoomSource.setName (name); }
    bool isSourceLinked() const noexcept { return makeRoomSource.isLinked(); }
    int getSourceSlot() const noexcept { return makeRoomSource.getSlot(); }

    /** Make Room's source alignment in the last block (0..4) and its slack in milliseconds. */
    int getSourceSyncStatus() const noexcept { return makeRoomSource.getSyncStatus(); }
    float getSourceSlackMs() const noexcept { return makeRoomSource.getSlackMs(); }

    /** The session link slot; −1 while not linked. */
    int getLinkSlot() const noexcept { return member.getSlot(); }
    bool isLinked() const noexcept { return member.isActive(); }
    link::LinkMember& getLinkMember() noexcept { return member; }

    /** The session slot whose EQ the editor showed last (-1 for the own EQ) and the token of the
        instance that owned the slot then, so that a reopened editor's view starts on that instance
        again, and only on that one. */
    int getRememberedTarget() const noexcept { return rememberedTarget.load(); }
    std::uint64_t getRememberedTargetOwner() const noexcept { return rememberedTargetOwner.load(); }
    void setRememberedTarget (int slot, std::uint64_t owner) noexcept
    {
        rememberedTargetOwner.store (owner);
        rememberedTarget.store (slot);
    }

    /** The engine's display values (dynamic gains, meters, the Make Room cut) for the editor. */
    const dsp::EqEngine& getEngine() const noexcept { return engine; }

    /** Set by the editor while it is open: published as a flag on the link. */
    void setEditorOpen (bool open) noexcept { session.setEditorOpen (open); }

    /** Whether an editor of some live instance of the session (this one included) is open, as the
        housekeeping timer last found. Only then does the link get spectra, and a status every block. */
    bool isSessionEditorOpen() const noexcept { return session.isSessionEditorOpen(); }

    /** The host log, when its folder exists. */
    diag::HostLog* getHostLog() noexcept { return hostLogWriter.get(); }

    double getPreparedSampleRate() const noexcept { return sampleRate; }
    int getPreparedMaximumBlock() const noexcept { return maximumBlock; }

private:
    static BusesProperties makeBusesProperties();
    void timerCallback() override;

    void readEnvironmentSwitches();
    void publishBlockStatus (int numSamples) noexcept;
    void clearSoloFlags() noexcept;
    void notifyEditorOfNewState();
    using SubBlockProcessor = void (KeltoProcessor::*) (juce::AudioBuffer<float>&, int, int);
    void forEachSubBlock (juce::AudioBuffer<float>& buffer, SubBlockProcessor process);
    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void processBypassedSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples);

    void applyOversamplingIndex();
    void prepareEngine();
    void pushEngineSettings();
    void updateReportedLatency();
    int computeOwnLatency() const noexcept;
    int sourceSlack() const noexcept;

    int copySidechain (juce::AudioBuffer<float>& block, int numSamples);
    void runEngine (float* const* channels, int numChannels, int numSamples, int sidechainChannels, bool capture);
    bool restartIfPoisoned (float* const* channels, int numChannels, int numSamples) noexcept;
    void printDebugBlock (const juce::AudioBuffer<float>& buffer, int sidechainChannels, int numSamples);

    juce::AudioProcessorValueTreeState parameters;
    ParameterPointers pointers;
    EngineSettingsFeed settingsFeed;
    std::uint32_t layoutHash = 0;

    dsp::EqEngine engine;
    dsp::SpectrumAnalyzer analyzer;
    OversamplerBank oversamplers;

    std::array<std::atomic<std::uint8_t>, kNumBands> soloFlags {};
    std::atomic<int> selectedBand { -1 };
    std::atomic<bool> mixOpen { false }, overlayOn { false };

    // Set at prepare on the host's thread, read by the audio thread and by an open editor.
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> maximumBlock { 512 };
    std::atomic<int> oversamplingIndex { 0 };

    EngineRunner engineRunner;
    juce::AudioBuffer<float> dryBuffer, sidechainCopy, bypassWork;
    dsp::DelayLine dryDelay;
    dsp::MirrorDelayLine mirrorDelay;
    dsp::SoftBypass softBypass;

    std::atomic<int> latencyOwn { 0 };
    std::atomic<int> latencyReported { 0 }; // getLatencySamples, readable from the audio thread
    juce::CriticalSection latencyLock;      // the reported latency is set on two threads
    bool leadMirror = true;
    std::int64_t blockSampleCounter = 0;
    int subBlockOffset = 0;
    std::int64_t captureHostPosition = 0;

    link::LinkMember member;
    bool sourceInUse = false;
    std::atomic<int> rememberedTarget { -1 };
    std::atomic<std::uint64_t> rememberedTargetOwner { 0 };
    std::atomic<bool> makeRoomResetRequested { false };

    bool debugPrints = false;
    int debugBlockCounter = 0;

    juce::ChangeBroadcaster stateChanged;
    std::atomic<bool> editorListening { false };

    StatusPublisher statusPublisher;
    TrackIdentity identity;
    MakeRoomSource makeRoomSource;
    PresetStore presets;
    HostLogWriter hostLogWriter;
    SessionMembership session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeltoProcessor)
};
} // namespace kelto
