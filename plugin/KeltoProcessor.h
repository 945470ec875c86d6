#pragma once

#include "OversamplerBank.h"
#include "ParameterLayout.h"
#include "ParameterPointers.h"
#include "SourceAligner.h"
#include "UndoHistory.h"
#include "diag/HostLog.h"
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
    else runs on the message thread. */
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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void updateTrackProperties (const TrackProperties& properties) override;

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
    int getMirrorLatency() const noexcept { return mirrorLatency.load(); }

    bool isLeadMirrorOn() const noexcept { return leadMirror; }

    /** The oversampling index (0..2) the audio path runs at. */
    int getOversamplingIndex() const noexcept { return oversamplingIndex.load(); }

    /** The main oversampler's exact latency at the index in force, in host samples. */
    float getOversamplerLatency() const noexcept { return oversamplers.mainLatency (oversamplingIndex.load()); }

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

    /** The preset folder and its "*.kelto" files. */
    static juce::File presetsFolder();
    static juce::Array<juce::File> listPresets();

    /** Writes the current state as a preset; the preset name follows on success. */
    bool savePreset (const juce::String& name);

    /** Restores a preset file and records an undo step; false with no change when the file is
        missing, unreadable, not XML or of another kind. */
    bool loadPreset (const juce::File& file);

    juce::String getPresetName() const;
    void resetToDefault();

    void switchAB();
    void copyToOtherSlot();
    bool isSlotB() const noexcept { return slotB; }

    void pushUndoStep();
    void undo();
    void redo();
    bool canUndo() const noexcept { return history.canUndo(); }
    bool canRedo() const noexcept { return history.canRedo(); }

    /** The name the user gave this track (empty when none); trimmed, at most 63 characters. */
    juce::String getUserTrackName() const;
    void setTrackName (const juce::String& name);

    /** The name this instance shows everywhere: the user's, else the host's, else "Track n". */
    juce::String getTrackName() const;

    /** The host's colour when it gives a saturated one, else the session palette's entry. */
    juce::uint32 getTrackColour() const;

    /** The track name whose instance Make Room follows; empty for the sidechain. */
    juce::String getMakeRoomSource() const;
    void setMakeRoomSource (const juce::String& name);
    bool isSourceLinked() const noexcept { return sourceLinked.load(); }

    /** The session link slot; −1 while not linked. */
    int getLinkSlot() const noexcept { return member.getSlot(); }
    bool isLinked() const noexcept { return member.isActive(); }
    int getSourceSlot() const noexcept { return sourceSlot.load(); }
    link::LinkMember& getLinkMember() noexcept { return member; }

    /** Make Room's source alignment in the last block (0..4) and its slack in milliseconds. */
    int getSourceSyncStatus() const noexcept { return sourceSyncStatus.load(); }
    float getSourceSlackMs() const noexcept { return sourceSlackMs.load(); }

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
    void setEditorOpen (bool open) noexcept { editorOpen.store (open); }

    /** The host log, when its folder exists. */
    diag::HostLog* getHostLog() noexcept { return hostLog.get(); }

    double getPreparedSampleRate() const noexcept { return sampleRate; }
    int getPreparedMaximumBlock() const noexcept { return maximumBlock; }

private:
    static BusesProperties makeBusesProperties();
    void timerCallback() override;

    void readEnvironmentSwitches();
    void publishIdentity();
    void publishAllParameters();
    void resolveSourceSlot();
    void applyCommand (const link::LinkCommand& command);
    void endStaleGestures();
    bool fillSourceBuffer (std::int64_t hostPosition, std::int64_t now, int numSamples);
    void publishBlockStatus (int numSamples) noexcept;
    void openHostLog();
    void writeHostLogLines();
    diag::HostLogRecord makeHostLogRecord (int numSamples, int bypassState) const;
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
    int analysisSizeFor (double rate) const noexcept;

    int copySidechain (juce::AudioBuffer<float>& block, int numSamples);
    void runEngine (float* const* channels, int numChannels, int numSamples, int sidechainChannels, bool capture);
    bool restartIfPoisoned (float* const* channels, int numChannels, int numSamples) noexcept;
    void writeMonoCapture (const float* const* channels, int numChannels, int numSamples);
    void printDebugBlock (const juce::AudioBuffer<float>& buffer, int sidechainChannels, int numSamples);

    juce::AudioProcessorValueTreeState parameters;
    ParameterPointers pointers;
    std::uint32_t layoutHash = 0;

    dsp::EqEngine engine;
    dsp::SpectrumAnalyzer analyzer;
    OversamplerBank oversamplers;

    std::array<std::atomic<std::uint8_t>, kNumBands> soloFlags {};
    std::atomic<int> selectedBand { -1 };
    std::atomic<bool> mixOpen { false }, overlayOn { false };

    double sampleRate = 48000.0;
    int maximumBlock = 512;
    std::atomic<int> oversamplingIndex { 0 };

    juce::AudioBuffer<float> dryBuffer, sidechainCopy, bypassWork, sourceBuffer, captureBuffer, oversampledCapture;
    dsp::DelayLine dryDelay;
    dsp::MirrorDelayLine mirrorDelay;
    dsp::SoftBypass softBypass;

    std::atomic<int> latencyOwn { 0 };
    std::atomic<int> latencyReported { 0 }; // getLatencySamples, readable from the audio thread
    std::atomic<int> mirrorLatency { 0 };
    bool leadMirror = true;
    std::int64_t blockSampleCounter = 0;
    int subBlockOffset = 0;
    std::int64_t captureHostPosition = 0;

    std::atomic<bool> sourceLinked { false };
    std::atomic<int> sourceSlot { -1 };
    int rescanCountdown = 0;

    link::LinkMember member;
    link::StatusBlock status {};
    SourceAligner aligner;
    int alignedSlot = -1;
    bool sourceInUse = false;
    int offlineWaitSkip = 0;
    std::atomic<int> sourceSyncStatus { 0 };
    std::atomic<float> sourceSlackMs { 0.0f };
    std::atomic<bool> editorOpen { false };
    std::atomic<int> rememberedTarget { -1 };
    std::atomic<std::uint64_t> rememberedTargetOwner { 0 };
    std::array<double, link::kMaxParameters> gestureStarted {};
    std::vector<float> parameterValues;
    std::atomic<bool> makeRoomResetRequested { false };

    bool debugPrints = false;
    int debugBlockCounter = 0;

    std::unique_ptr<diag::HostLog> hostLog;
    std::atomic<int> prepareGeneration { 0 };
    int loggedPrepareGeneration = 0;
    int loggedLatency = 0;
    juce::String lastLoggedStatus;

    juce::ChangeBroadcaster stateChanged;
    std::atomic<bool> editorListening { false };

    juce::CriticalSection lock; // guards the strings below
    juce::String presetName { "Default" };
    juce::String userTrackName;
    juce::String makeRoomSourceName;
    juce::String hostTrackName;
    juce::uint32 hostColour = 0;
    bool hostColourGiven = false;

    UndoHistory history;
    juce::ValueTree inactiveSlot;
    bool slotB = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeltoProcessor)
};
} // namespace kelto
