#pragma once

#include "link/LinkLayout.h"
#include "RemoteEq.h"
#include "plugin/KeltoProcessor.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelto::view
{
/** The EQ on screen: the own processor, or another instance of the session mirrored into a local
    RemoteEq. Every editor component reads and writes the EQ through this class only, with the same
    calls for both cases; for a remote EQ each local edit of the proxy becomes a command in the other
    instance's slot, and what that instance publishes is mirrored back every 33 ms.

    Message thread only. */
class EqView : private juce::Timer, private juce::AudioProcessorListener
{
public:
    static constexpr int kSpectrumSources = 3; // pre, post, sidechain

    /** Starts on the processor's remembered target when that instance can still be shown. */
    explicit EqView (KeltoProcessor& processor);
    ~EqView() override;

    EqView (const EqView&) = delete;
    EqView& operator= (const EqView&) = delete;

    //==============================================================================
    // Which EQ is on screen

    /** -1 for the own EQ, else a session slot. A slot that is the own one, not alive, or whose
        parameters cannot be mirrored exactly leaves (or returns) the view on the own EQ. */
    void setTarget (int slot);
    int getTarget() const noexcept { return target; }
    bool isRemote() const noexcept { return target >= 0; }

    /** The proxy holds a complete copy of the remote parameters. */
    bool isSynced() const noexcept { return synced; }

    /** The parameter tree of the EQ on screen, for the editor's attachments. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept;

    KeltoProcessor& getProcessor() noexcept { return processor; }
    RemoteEq& getProxy() noexcept { return *proxy; }

    /** Called after the EQ on screen changed; the editor rebinds its controls. */
    std::function<void()> onTargetChanged;

    //==============================================================================
    // Parameters and bands

    /** Plain value of a parameter by ID; 0 for an unknown ID. */
    float getParam (const juce::String& id) const;

    /** Sets a parameter by plain value, notifying; an unknown ID does nothing. */
    void setParam (const juce::String& id, float plainValue);

    void beginGesture (const juce::String& id);
    void endGesture (const juce::String& id);

    bool isBandUsed (int band) const;

    /** The band slot claimed for the new band, or -1 when all are used. */
    int addBand (int type, double frequency, double gain, double q);
    void removeBand (int band);
    BandSettings bandSettings (int band) const;

    bool isSolo (int band) const noexcept;
    void setSolo (int band, bool on);

    int selectedBand() const noexcept;
    void setSelectedBand (int band) noexcept;

    //==============================================================================
    // Display values

    float dynamicGainDb (int band) const noexcept;
    float dynamicOverDb (int band) const noexcept;
    float makeRoomCutDb() const noexcept;

    /** Make Room's cut at 64 points from 30 Hz to 20 kHz, 0 or negative dB: a copy of one analysis
        hop, so that a picture never mixes two. */
    std::array<float, link::kCutProfilePoints> makeRoomCutProfile() const noexcept;

    /** Output and input peak meters of channel 0 or 1 in dB. */
    float outputPeakDb (int channel) const noexcept;
    float inputPeakDb (int channel) const noexcept;

    /** The rate the viewed EQ's filters run at (oversampling included), for drawing its curve. */
    double engineSampleRate() const noexcept;

    /** The rate the viewed EQ's spectra were analysed at. */
    double analyserSampleRate() const noexcept;

    int makeRoomSourceSlot() const noexcept;
    int sourceSyncStatus() const noexcept;
    float sourceSlackMs() const noexcept;

    /** The track name Make Room of the viewed EQ follows; empty for none. */
    juce::String makeRoomSource() const;

    /** Makes the viewed EQ's Make Room follow the track in a slot, or nothing for -1. */
    void setMakeRoomSource (int slot);

    /** The live tracks of the session other than the one on screen (the own track for the own EQ),
        in join order: what the viewed EQ can make room for. Empty without a link. */
    std::vector<link::SlotInfo> otherSessionTracks() const;

    juce::String trackName() const;
    std::uint32_t trackColour() const;

    /** The last status block read from the remote EQ (stale meters already at -100 dB). */
    const link::StatusBlock& getStatus() const noexcept { return status; }

    /** The remote EQ's spectra as drawn (source 0 pre, 1 post, 2 sidechain), -200 for silence. */
    const std::array<float, link::kSpectrumPoints>& mirroredSpectrum (int source) const noexcept;
    bool mirroredHasSignal (int source) const noexcept;

    //==============================================================================
    // Undo

    void commitUndoStep();
    void undo();
    void redo();

    /** Whether undo and redo would do something: the processor's history for the own EQ, the
        flags the remote instance last published for another. */
    bool canUndo() const noexcept;
    bool canRedo() const noexcept;

    //==============================================================================
    // Other tracks over the graph

    bool isTrackShown (int slot) const noexcept;
    void toggleTrackShown (int slot);

    /** Tracks switched on one by one while the processor's overlay mode is off. */
    bool hasPickedTracks() const noexcept { return shownTracks.any(); }

    /** Session slot whose tag or lane is under the pointer, -1 for none; written by the graph. */
    int hoveredTrack = -1;

    //==============================================================================
    /** The curve display's tick: the own analyser, then the remote's spectra. */
    void update();

    /** The mirroring tick, run by the view's timer every 33 ms; public so that it can be driven
        directly. */
    void timerCallback() override;

private:
    struct PendingEdit
    {
        float value = 0.0f;
        double time = 0.0;
        bool active = false;
    };

    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    void reopenRememberedTarget();
    bool adoptTarget (int slot);
    void fallBackToOwn();
    void clearRemoteState();
    void mirrorParameters();
    bool isParameterHeld (int index, float remoteValue, double now);
    void updateStatus (std::int64_t now);
    void tickAnalyser();
    void tickMirroredSpectra();
    bool isNewSpectraBlock (bool readOk, const link::SpectraBlock& block, std::int64_t now) const noexcept;
    void sendCommand (int code, int index, float value) noexcept;
    link::LinkBus* bus() const noexcept;
    static double nowSeconds() noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    KeltoProcessor& processor;
    std::unique_ptr<RemoteEq> proxy;
    // The proxy's band values resolved once, as the processor's are: the graph reads every band's
    // several times a tick, and a lookup by ID builds a string and walks the tree's map.
    const ParameterPointers proxyPointers;

    int target = -1;
    bool synced = false;
    bool applying = false;
    std::atomic<int> remoteSelectedBand{-1};

    juce::String remoteName;
    std::uint32_t remoteColour = 0;
    link::StatusBlock status{};
    mutable std::array<float, link::kCutProfilePoints> lastWholeCut {};
    link::ParameterBlock remoteParameters{};

    std::vector<PendingEdit> pending;
    std::vector<bool> gestureOpen;

    std::array<std::array<float, link::kSpectrumPoints>, kSpectrumSources> mirroredSpectra{};
    std::array<bool, kSpectrumSources> spectraHaveSignal{};
    std::int32_t lastSpectraSequence = 0;
    double lastAnalyserTick = 0.0, lastMirroredTick = 0.0;

    std::bitset<link::kSlotCount> shownTracks, hiddenTracks;
};
} // namespace kelto::view
