/*
 * Presents one EQ to the editor: the own processor's, or that of another instance on the link bus,
 * copied into a local proxy. For a remote, the timer reads its status and parameters into the
 * proxy, while edits made on the proxy reach the listener callbacks and leave as commands. The
 * applying flag keeps those two directions apart, and pending edits and open gestures stop old
 * remote values from overwriting a fresh edit. update() advances the analyser and the mirrored
 * spectra separately from the timer. Most accessors choose between processor and mirror through
 * isRemote().
 */
#include "EqView.h"

#include "platform/LinkClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelto::view
{
namespace
{
// About 30 polls of the remote a second.
constexpr int kTimerMs = 33;
// Some 18 timer ticks for an edit to come back from the remote before its published value is
// accepted again.
constexpr double kPendingLifetimeSeconds = 0.6;
// Both tolerances apply to normalised values, 0..1, and not to dB or Hz.
constexpr float kPendingTolerance = 1.0e-4f;
constexpr float kMirrorTolerance = 1.0e-6f;
constexpr std::int64_t kStaleMicros = 400000;
constexpr double kMaxTickSeconds = 0.5;
constexpr float kStaleMeterDb = -100.0f;
constexpr float kSignalDb = -100.0f;

// These numbers travel over the bus to another instance, so sender and receiver have to agree on
// them. The index sent along is a parameter index, a band or a slot, depending on the command.
enum Command
{
    setParameter = 1,
    beginGestureCommand = 2,
    endGestureCommand = 3,
    setSoloCommand = 4,
    pushUndo = 5,
    undoCommand = 6,
    redoCommand = 7,
    chooseSource = 8
};

// The normalised value is limited to 0..1 before the conversion, which expects that range.
float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
}

// An id the tree does not know reads as 0, the same as a choice parameter at its first entry.
int roundedParam (const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* parameter = tree.getParameter (id);
    return parameter != nullptr ? juce::roundToInt (plainValueOf (*parameter)) : 0;
}

// A publication time from the region: older than the limit, with a time in the future counting as
// fresh (clocks of two processes are the same clock, but the writer may be a moment ahead).
bool isStale (std::uint64_t publishedAt, std::int64_t now) noexcept
{
    // The cap keeps a huge unsigned time from turning negative in the cast, which would make it
    // look very old.
    const auto published = static_cast<std::int64_t> (
        std::min<std::uint64_t> (publishedAt, std::numeric_limits<std::int64_t>::max()));
    // At now = 1000000, a block from 500000 is stale and one from 700000 is fresh; one from
    // 1200000 gives a negative age and is fresh too.
    return now - published > kStaleMicros;
}

double elapsedSince (double& last, double now) noexcept
{
    // The first call after last was zeroed gives 0. Calls at 10.00 and 10.03 give 0.03, and a
    // pause of 3 seconds counts as 0.5, so a display does not drop all at once.
    const double elapsed = last > 0.0 ? juce::jlimit (0.0, kMaxTickSeconds, now - last) : 0.0;
    last = now;
    return elapsed;
}

// Zero is a meaningful value in some fields: slot 0 is a real slot and 0 dB is a loud peak. Those
// are set to "none" and to -100 dB after the block is zeroed.
link::StatusBlock emptyStatus() noexcept
{
    link::StatusBlock block{};
    block.sourceSlot = -1;
    std::fill (std::begin (block.inputPeak), std::end (block.inputPeak), kStaleMeterDb);
    std::fill (std::begin (block.outputPeak), std::end (block.outputPeak), kStaleMeterDb);
    std::fill (std::begin (block.overThreshold), std::end (block.overThreshold), kStaleMeterDb);
    return block;
}
} // namespace

EqView::EqView (KeltoProcessor& ownProcessor)
    : processor (ownProcessor), proxy (std::make_unique<RemoteEq>()), proxyPointers (proxy->getParameterTree())
{
    proxy->addListener (this);

    // isParameterHeld indexes both vectors without a check, so they get their size before anything
    // can be mirrored.
    const auto count = static_cast<size_t> (proxy->getParameters().size());
    pending.resize (count);
    gestureOpen.resize (count);
    clearRemoteState();

    // May already adopt a remote, so it comes after the vectors are sized and the state is
    // cleared.
    reopenRememberedTarget();

    // Balanced by removeReader in the destructor, which also means that the processor has to
    // outlive the view.
    processor.getAnalyzer().addReader();
    startTimer (kTimerMs);
}

EqView::~EqView()
{
    stopTimer();
    processor.getAnalyzer().removeReader();
    proxy->removeListener (this);
}

//==============================================================================
void EqView::setTarget (int slot)
{
    const auto now = platform::linkClockMicros();
    // The own slot, a dead slot or an absent bus all mean the own EQ. Past this point a slot of 0
    // or more implies that the bus exists, and adoptTarget relies on that.
    if (slot >= 0 && (bus() == nullptr || slot == processor.getLinkSlot() || !bus()->isSlotAlive (slot, now)))
        slot = -1;
    slot = std::max (slot, -1);

    // Choosing the current target again keeps the pending edits and the mirrored state.
    if (slot == target)
        return;

    // Kept for the comparison at the end. From the own view, a failed switch to slot 3 ends where
    // it began and notifies nobody; from slot 2 it ends at -1, and the owner is told.
    const int previous = target;
    target = slot;
    // The owner is stored with the slot so that reopenRememberedTarget can tell whether a
    // different instance has taken the slot since.
    processor.setRememberedTarget (slot, slot >= 0 ? bus()->slotOwner (slot) : 0);
    synced = false;
    remoteSelectedBand.store (-1);
    // Has to precede adoptTarget, which fills the name, status and parameters that this clears.
    clearRemoteState();

    if (target >= 0 && !adoptTarget (target))
    {
        target = -1;
        processor.setRememberedTarget (-1, 0);
    }

    // A remote that could not be mirrored leaves the own view on screen: nothing to rebind then.
    if (target != previous && onTargetChanged)
        onTargetChanged();
}

void EqView::reopenRememberedTarget()
{
    const int slot = processor.getRememberedTarget();
    if (slot < 0)
        return;

    // The remembered instance may have closed while no editor was open, and a new one may have
    // taken its slot since: that one is another track, and the view starts on the own EQ instead.
    if (bus() != nullptr && bus()->slotOwner (slot) == processor.getRememberedTargetOwner())
        setTarget (slot);
    else
        processor.setRememberedTarget (-1, 0);
}

// Loads the remote's state into the proxy, and returns false before writing any parameter if the
// two layouts differ. Parameters are matched by index alone, so equal hash and count are what make
// index i the same parameter on both sides.
bool EqView::adoptTarget (int slot)
{
    proxy->clearSoloFlags();
    remoteName = bus()->slotTrackName (slot);
    remoteColour = bus()->slotColour (slot);
    bus()->readStatus (slot, status);

    const auto& list = proxy->getParameters();
    if (!bus()->readParameters (slot, remoteParameters) ||
        remoteParameters.layoutHash != processor.getLayoutHash() || remoteParameters.count != list.size())
        return false;

    // Without this flag, the listener would send every value just read straight back to the remote
    // as an edit.
    const juce::ScopedValueSetter<bool> writing (applying, true);
    for (int i = 0; i < list.size(); ++i)
        list[i]->setValueNotifyingHost (remoteParameters.values[i]);

    synced = true;
    return true;
}

// Going through setTarget also clears the mirrored state, forgets the remembered slot and runs
// onTargetChanged.
void EqView::fallBackToOwn()
{
    setTarget (-1);
}

void EqView::clearRemoteState()
{
    // The vectors are refilled and not cleared, since their size must stay equal to the parameter
    // count.
    std::fill (pending.begin(), pending.end(), PendingEdit{});
    std::fill (gestureOpen.begin(), gestureOpen.end(), false);
    for (auto& spectrum : mirroredSpectra)
        spectrum.fill (link::kSilentLevel);
    spectraHaveSignal.fill (false);
    lastSpectraSequence = 0;
    // Zero makes the next elapsedSince return 0, so a new remote's spectra do not start with a
    // fall timed from the previous one.
    lastMirroredTick = 0.0;
    status = emptyStatus();
    remoteParameters = {};
    remoteName = {};
    remoteColour = 0;
}

juce::AudioProcessorValueTreeState& EqView::getParameterTree() noexcept
{
    return isRemote() ? proxy->getParameterTree() : processor.getParameterTree();
}

//==============================================================================
void EqView::timerCallback()
{
    if (target < 0)
        return;

    const auto now = platform::linkClockMicros();
    // A remote that closes sends the view back to the own EQ on the next tick.
    if (bus() == nullptr || !bus()->isSlotAlive (target, now))
    {
        fallBackToOwn();
        return;
    }

    updateStatus (now);

    // A failed read skips this tick's mirroring; the proxy keeps its values and the next tick
    // tries again.
    if (!bus()->readParameters (target, remoteParameters))
        return;

    // Repeated on each tick because mirrorParameters, too, matches parameters by index.
    if (remoteParameters.layoutHash != processor.getLayoutHash())
    {
        fallBackToOwn();
        return;
    }

    mirrorParameters();
}

void EqView::updateStatus (std::int64_t now)
{
    remoteName = bus()->slotTrackName (target);
    remoteColour = bus()->slotColour (target);
    bus()->readStatus (target, status);

    // A remote that stops publishing would leave its last peaks standing on the meters, so they
    // drop to -100 dB. The other status fields keep their last values.
    if (isStale (status.publishedAt, now))
    {
        std::fill (std::begin (status.inputPeak), std::end (status.inputPeak), kStaleMeterDb);
        std::fill (std::begin (status.outputPeak), std::end (status.outputPeak), kStaleMeterDb);
    }

    // Solo is a flag and not a parameter, so it arrives with the status and not through
    // mirrorParameters.
    for (int band = 0; band < link::kBands; ++band)
        proxy->setSoloFlag (band, status.solo[band] != 0);
}

void EqView::mirrorParameters()
{
    const auto& list = proxy->getParameters();
    // The smaller count keeps the index inside both the proxy's list and the values received.
    const int count = std::min (list.size(), static_cast<int> (remoteParameters.count));
    const double now = nowSeconds();

    const juce::ScopedValueSetter<bool> writing (applying, true);
    for (int i = 0; i < count; ++i)
    {
        const float remoteValue = remoteParameters.values[i];
        if (isParameterHeld (i, remoteValue, now))
            continue;

        // Unchanged parameters are left alone, so a tick in which nothing moved notifies no
        // listeners.
        if (std::abs (list[i]->getValue() - remoteValue) > kMirrorTolerance)
            list[i]->setValueNotifyingHost (remoteValue);
    }
}

// A parameter under the user's hand, or edited here and not yet seen back from the remote, keeps
// its local value so that the control does not jump back while the command travels.
bool EqView::isParameterHeld (int index, float remoteValue, double now)
{
    const auto i = static_cast<size_t> (index);
    // An open gesture holds the parameter however long it lasts; the time limit below applies
    // after it ends.
    if (gestureOpen[i])
        return true;

    auto& edit = pending[i];
    if (!edit.active)
        return false;

    // An edit to 0.50 made at 10.0 s is held at 10.1 s while the remote still says 0.30. It is
    // released once the remote says 0.50005, or after 10.6 s in any case, when the control returns
    // to the remote's value.
    if (std::abs (remoteValue - edit.value) <= kPendingTolerance || now - edit.time > kPendingLifetimeSeconds)
    {
        edit.active = false;
        return false;
    }
    return true;
}

//==============================================================================
void EqView::update()
{
    tickAnalyser();
    // The freeze setting read here is the viewed EQ's. While frozen, the mirrored clock stands
    // still too, and the first tick afterwards counts at most 0.5 s.
    if (target >= 0 && getParam ("an_freeze") <= 0.5f)
        tickMirroredSpectra();
}

// Runs for the own analyser even while a remote is on screen, and takes its settings from the own
// tree and not from the viewed one.
void EqView::tickAnalyser()
{
    auto& analyzer = processor.getAnalyzer();
    const auto& tree = processor.getParameterTree();

    analyzer.setOrder (dsp::SpectrumAnalyzer::orderForResolution (roundedParam (tree, "an_res")));
    analyzer.decayDbPerSecond = dsp::SpectrumAnalyzer::decayForSpeed (roundedParam (tree, "an_speed"));
    analyzer.frozen = roundedParam (tree, "an_freeze") > 0;

    const double elapsed = elapsedSince (lastAnalyserTick, nowSeconds());
    for (int source = 0; source < dsp::SpectrumAnalyzer::kNumSources; ++source)
        analyzer.update (source, elapsed);
}

// Gives the remote's spectra a meter's motion: a point jumps up to a louder new value and
// otherwise falls at the viewed EQ's speed. The fall goes on between publications, so the display
// moves smoothly when blocks arrive less often than updates.
void EqView::tickMirroredSpectra()
{
    const double elapsed = elapsedSince (lastMirroredTick, nowSeconds());
    // The fall in dB for this tick: at 20 dB per second and 0.03 s elapsed it is 0.6 dB.
    const float fall = dsp::SpectrumAnalyzer::decayForSpeed (juce::roundToInt (getParam ("an_speed"))) *
                       static_cast<float> (elapsed);

    // Left uninitialised, and filled by a successful read; its levels are used below only if fresh
    // is true, which requires that read.
    link::SpectraBlock block;
    const bool readOk = bus() != nullptr && bus()->readSpectra (target, block);
    const bool fresh = isNewSpectraBlock (readOk, block, platform::linkClockMicros());
    if (fresh)
        lastSpectraSequence = block.publication;

    // The order sets the source index used by mirroredSpectrum and mirroredHasSignal: 0 pre, 1
    // post, 2 sidechain.
    const float* incoming[kSpectrumSources] = {block.pre, block.post, block.sidechain};
    for (int source = 0; source < kSpectrumSources; ++source)
    {
        auto& shown = mirroredSpectra[static_cast<size_t> (source)];
        bool signal = false;
        for (int k = 0; k < link::kSpectrumPoints; ++k)
        {
            auto& point = shown[static_cast<size_t> (k)];
            if (fresh && incoming[source][k] > point)
                point = incoming[source][k];
            else
                point = std::max (point - fall, link::kSilentLevel);
            // One point above -100 dB is enough. It is judged after the fall, so a source counts
            // as having signal until its display has died away.
            signal = signal || point > kSignalDb;
        }
        spectraHaveSignal[static_cast<size_t> (source)] = signal;
    }
}

bool EqView::isNewSpectraBlock (bool readOk, const link::SpectraBlock& block, std::int64_t now) const noexcept
{
    // readOk is tested first because the block's fields mean nothing after a failed read. The
    // sequence comparison lets each publication raise the display once.
    return readOk && block.publication != lastSpectraSequence && !isStale (block.publishedAt, now);
}

//==============================================================================
juce::RangedAudioParameter* EqView::findParameter (const juce::String& id) const
{
    // Every access by id passes through here. On a remote it yields the proxy's parameter, so a
    // change made to it reaches the listener and goes out as a command.
    auto& tree = isRemote() ? proxy->getParameterTree() : processor.getParameterTree();
    return tree.getParameter (id);
}

float EqView::getParam (const juce::String& id) const
{
    const auto* parameter = findParameter (id);
    return parameter != nullptr ? plainValueOf (*parameter) : 0.0f;
}

void EqView::setParam (const juce::String& id, float plainValue)
{
    // Takes a plain value such as dB or Hz and converts it; an unknown id is ignored.
    if (auto* parameter = findParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// On a remote this also stops mirroring for the parameter until endGesture, so the two calls have
// to be paired.
void EqView::beginGesture (const juce::String& id)
{
    if (auto* parameter = findParameter (id))
        parameter->beginChangeGesture();
}

void EqView::endGesture (const juce::String& id)
{
    if (auto* parameter = findParameter (id))
        parameter->endChangeGesture();
}

bool EqView::isBandUsed (int band) const
{
    const auto& pointers = isRemote() ? proxyPointers : processor.getParameterPointers();
    // The range is checked first, so any band number may be passed, including -1.
    return band >= 0 && band < kNumBands && pointers.band (band, bandUsed) > 0.5f;
}

int EqView::addBand (int type, double frequency, double gain, double q)
{
    if (!isRemote())
        return processor.addBand (type, frequency, gain, q);

    // Writes the new band into the proxy; the listener turns each parameter change into a command.
    // Solo is no parameter, so it has to be cleared and sent on its own.
    const int band = kelto::addBand (proxy->getParameterTree(), type, frequency, gain, q);
    if (band >= 0)
    {
        proxy->setSoloFlag (band, false);
        sendCommand (setSoloCommand, band, 0.0f);
    }
    return band;
}

void EqView::removeBand (int band)
{
    if (!isRemote())
    {
        processor.removeBand (band);
        return;
    }

    if (!isBandUsed (band))
        return;

    // Solo goes off first, so the removed band does not stay soloed on the remote.
    setSolo (band, false);
    for (auto suffix : {bandUsed, bandOn})
        setParam (bandParameterId (band, bandParameterSpecs()[static_cast<size_t> (suffix)].id), 0.0f);

    // Clears the selection if this band holds it. Otherwise the exchange fails and just writes the
    // current selection into the local variable.
    int selected = band;
    remoteSelectedBand.compare_exchange_strong (selected, -1);
}

BandSettings EqView::bandSettings (int band) const
{
    if (!isRemote())
        return processor.bandSettings (band);

    if (band < 0 || band >= kNumBands)
        return {};
    return proxyPointers.readBand (band, proxy->getSoloFlag (band));
}

bool EqView::isSolo (int band) const noexcept
{
    return isRemote() ? proxy->getSoloFlag (band) : processor.getSoloFlag (band);
}

void EqView::setSolo (int band, bool on)
{
    if (!isRemote())
    {
        processor.setSoloFlag (band, on);
        return;
    }

    if (band < 0 || band >= kNumBands)
        return;

    // The local flag changes at once for the display; the command brings the remote into line.
    proxy->setSoloFlag (band, on);
    sendCommand (setSoloCommand, band, on ? 1.0f : 0.0f);
}

int EqView::selectedBand() const noexcept
{
    return isRemote() ? remoteSelectedBand.load() : processor.getSelectedBand();
}

void EqView::setSelectedBand (int band) noexcept
{
    // -2 and -1 pass unchanged; anything lower, or from kNumBands up, becomes -1.
    if (band < -2 || band >= kNumBands)
        band = -1;

    if (isRemote())
        remoteSelectedBand.store (band);
    else
        processor.setSelectedBand (band);
}

//==============================================================================
float EqView::dynamicGainDb (int band) const noexcept
{
    if (!isRemote())
        return processor.getEngine().getDisplayDynamicGainDb (band);
    // A band out of range reads as no gain change, and in dynamicOverDb as -100 dB, far below any
    // threshold.
    return band >= 0 && band < link::kBands ? status.dynamicGain[band] : 0.0f;
}

float EqView::dynamicOverDb (int band) const noexcept
{
    if (!isRemote())
        return processor.getEngine().getDisplayOverThresholdDb (band);
    return band >= 0 && band < link::kBands ? status.overThreshold[band] : kStaleMeterDb;
}

float EqView::makeRoomCutDb() const noexcept
{
    return isRemote() ? status.deepestCut : processor.getEngine().getMakeRoomDeepestCut();
}

std::array<float, link::kCutProfilePoints> EqView::makeRoomCutProfile() const noexcept
{
    if (!isRemote())
    {
        // A copy met halfway through a hop is dropped for the last whole one.
        dsp::MakeRoomAnalyzer::CutDisplay cut;
        if (processor.getEngine().readMakeRoomCut (cut))
            lastWholeCut = cut.profile;
        // The last complete profile is returned on either path, so a failed read repeats the
        // previous picture.
        return lastWholeCut;
    }

    std::array<float, link::kCutProfilePoints> profile;
    std::copy (std::begin (status.cutProfile), std::end (status.cutProfile), profile.begin());
    return profile;
}

float EqView::outputPeakDb (int channel) const noexcept
{
    // Any channel number is accepted: 5 reads channel 1 and -1 reads channel 0.
    channel = juce::jlimit (0, 1, channel);
    return isRemote() ? status.outputPeak[channel] : processor.getEngine().getDisplayOutPeakDb (channel);
}

float EqView::inputPeakDb (int channel) const noexcept
{
    channel = juce::jlimit (0, 1, channel);
    return isRemote() ? status.inputPeak[channel] : processor.getEngine().getDisplayInPeakDb (channel);
}

double EqView::engineSampleRate() const noexcept
{
    // The status holds 0 until a block has been read; such a rate is passed over for the own one,
    // so callers do not get 0 from an empty status.
    if (isRemote() && status.engineSampleRate > 1000.0f)
        return status.engineSampleRate;
    // The oversampling index is a power of two: 48000 Hz at index 2 gives 192000 Hz.
    return processor.getPreparedSampleRate() * (1 << processor.getOversamplingIndex());
}

double EqView::analyserSampleRate() const noexcept
{
    // Uses the host rate and not the engine rate, so oversampling does not shift the remote's
    // spectra along the frequency axis.
    if (isRemote() && status.hostSampleRate > 1000.0f)
        return status.hostSampleRate;
    return processor.getAnalyzer().getSampleRate();
}

int EqView::makeRoomSourceSlot() const noexcept
{
    return isRemote() ? status.sourceSlot : processor.getSourceSlot();
}

int EqView::sourceSyncStatus() const noexcept
{
    return isRemote() ? status.alignmentStatus : processor.getSourceSyncStatus();
}

float EqView::sourceSlackMs() const noexcept
{
    return isRemote() ? status.slackMs : processor.getSourceSlackMs();
}

juce::String EqView::makeRoomSource() const
{
    if (!isRemote())
        return processor.getMakeRoomSource();
    return status.sourceSlot >= 0 && bus() != nullptr ? bus()->slotTrackName (status.sourceSlot)
                                                      : juce::String();
}

void EqView::setMakeRoomSource (int slot)
{
    if (isRemote())
    {
        // A remote is told the slot, with every negative number sent as -1. The own processor
        // below is given the track name instead, or an empty one to clear the source.
        sendCommand (chooseSource, std::max (slot, -1), 0.0f);
        return;
    }

    if (slot < 0)
        processor.setMakeRoomSource ({});
    else if (bus() != nullptr)
        processor.setMakeRoomSource (bus()->slotTrackName (slot));
}

std::vector<link::SlotInfo> EqView::otherSessionTracks() const
{
    auto* linkBus = bus();
    if (linkBus == nullptr)
        return {};

    // The viewed track is left out, not necessarily the own one: while a remote is on screen, the
    // own track appears in this list.
    const auto viewed = isRemote() ? target : processor.getLinkSlot();
    auto tracks = linkBus->listLiveSlots (platform::linkClockMicros());
    tracks.erase (std::remove_if (tracks.begin(), tracks.end(), [viewed] (const link::SlotInfo& track) {
                      return track.slot == viewed;
                  }),
                  tracks.end());
    return tracks;
}

juce::String EqView::trackName() const
{
    return isRemote() ? remoteName : processor.getTrackName();
}

std::uint32_t EqView::trackColour() const
{
    return isRemote() ? remoteColour : processor.getTrackColour();
}

const std::array<float, link::kSpectrumPoints>& EqView::mirroredSpectrum (int source) const noexcept
{
    // An index out of range is clamped to a valid source here, whereas mirroredHasSignal answers
    // false for it.
    return mirroredSpectra[static_cast<size_t> (juce::jlimit (0, kSpectrumSources - 1, source))];
}

bool EqView::mirroredHasSignal (int source) const noexcept
{
    return source >= 0 && source < kSpectrumSources && spectraHaveSignal[static_cast<size_t> (source)];
}

//==============================================================================
void EqView::commitUndoStep()
{
    // The remote keeps its own undo history. An undo or redo there changes its parameters, and
    // they come back through mirrorParameters.
    if (isRemote())
        sendCommand (pushUndo, 0, 0.0f);
    else
        processor.pushUndoStep();
}

void EqView::undo()
{
    if (isRemote())
        sendCommand (undoCommand, 0, 0.0f);
    else
        processor.undo();
}

void EqView::redo()
{
    if (isRemote())
        sendCommand (redoCommand, 0, 0.0f);
    else
        processor.redo();
}

bool EqView::canUndo() const noexcept
{
    if (!isRemote())
        return processor.canUndo();
    // Bit 0 of the state means undo and bit 1 redo, as canRedo reads it: a state of 2 allows redo
    // alone.
    return bus() != nullptr && (bus()->slotUndoState (target) & 1) != 0;
}

bool EqView::canRedo() const noexcept
{
    if (!isRemote())
        return processor.canRedo();
    return bus() != nullptr && (bus()->slotUndoState (target) & 2) != 0;
}

//==============================================================================
bool EqView::isTrackShown (int slot) const noexcept
{
    if (slot < 0 || slot >= link::kSlotCount || slot == target || slot == processor.getLinkSlot())
        return false;

    const auto bit = static_cast<size_t> (slot);
    // With the overlay on, tracks show unless hidden; with it off, they stay out unless picked.
    // The two sets are separate, so switching the overlay restores the choices made in that mode.
    return processor.isOverlayOn() ? !hiddenTracks[bit] : shownTracks[bit];
}

void EqView::toggleTrackShown (int slot)
{
    if (slot < 0 || slot >= link::kSlotCount)
        return;

    // Flips the set that isTrackShown reads in the present mode, so the track's visibility changes
    // in either one.
    auto& tracks = processor.isOverlayOn() ? hiddenTracks : shownTracks;
    tracks.flip (static_cast<size_t> (slot));
}

//==============================================================================
void EqView::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Values written by adoptTarget and mirrorParameters arrive here too; applying marks them as
    // the remote's own, so they are neither held as pending nor sent back.
    if (applying || target < 0)
        return;

    // Recorded before the command goes out, so the next timer tick already holds the new value
    // against the remote's older one.
    if (index >= 0 && static_cast<size_t> (index) < pending.size())
        pending[static_cast<size_t> (index)] = {value, nowSeconds(), true};

    sendCommand (setParameter, index, value);
}

void EqView::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (target < 0)
        return;

    if (index >= 0 && static_cast<size_t> (index) < gestureOpen.size())
        gestureOpen[static_cast<size_t> (index)] = true;
    sendCommand (beginGestureCommand, index, 0.0f);
}

void EqView::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (target < 0)
        return;

    // From here the pending entry of the last edit takes over, and holds the value until the
    // remote confirms it or the time runs out.
    if (index >= 0 && static_cast<size_t> (index) < gestureOpen.size())
        gestureOpen[static_cast<size_t> (index)] = false;
    sendCommand (endGestureCommand, index, 0.0f);
}

// A command that does not fit into the remote's queue is lost; the pending value then expires and
// the remote's published value wins.
void EqView::sendCommand (int code, int index, float value) noexcept
{
    if (target < 0 || bus() == nullptr)
        return;

    // The low 32 bits of this instance's token tell the remote who sent the command.
    const auto sender = static_cast<std::uint32_t> (processor.getLinkMember().getToken());
    bus()->pushCommand (target, {code, index, value, sender});
}

// Can be null, and is asked for anew on each use; callers test it or rely on a check made just
// before.
link::LinkBus* EqView::bus() const noexcept
{
    return processor.getLinkMember().getBus();
}

double EqView::nowSeconds() noexcept
{
    // Milliseconds to seconds, for intervals within this process. Times compared with a remote's
    // come from linkClockMicros instead.
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace kelto::view
