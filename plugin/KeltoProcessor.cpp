/*
 * Connects the host to the engine, the link to other instances, the presets and the saved state.
 * The audio callbacks cut each host buffer into sub-blocks no longer than the prepared size, and
 * each sub-block passes through settings, link input, dry delay, engine, mirror delay and bypass
 * fade before its results are published. The audio thread stores its own latency in an atomic, and
 * a 20 ms timer reports it to the host, writes the log and ticks the session. Solo flags and the
 * Make Room restart also cross threads as atomics, while buffers and delay lines are sized in
 * prepareToPlay, which has to run before any block.
 */
#include "KeltoProcessor.h"

#include "LatencyPlan.h"
#include "StateEncoding.h"
#include "diag/BusReport.h"
#include "dsp/NonFinite.h"
#include "platform/Environment.h"
#include "platform/LinkClock.h"

namespace kelto
{
namespace
{
constexpr int kMinimumBlock = 16;
constexpr int kExtraDelayCapacity = 16384;
} // namespace

// Every format offers the sidechain, disabled by default. (The LV2 build's wrapper is patched so
// that an input port the host leaves unconnected reads as silence: hosts leave an optional
// sidechain unconnected.)
juce::AudioProcessor::BusesProperties KeltoProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

KeltoProcessor::KeltoProcessor (std::shared_ptr<link::LinkBus> linkBus)
    : juce::AudioProcessor (makeBusesProperties()),
      parameters (*this, nullptr, "KeltoState", createParameterLayout()),
      pointers (parameters),
      settingsFeed (parameters, pointers),
      engineRunner (engine, oversamplers),
      presets (parameters, [this] (const juce::ValueTree& state) { restoreState (state); }),
      session (*this, member, identity, makeRoomSource)
{
    // A bus passed in is moved into the member, so linkBus is empty from here on. Without one the
    // member opens its own.
    if (linkBus != nullptr)
        member.open (std::move (linkBus));
    else
        member.open();

    clearSoloFlags();

    layoutHash = parameterLayoutHash (*this);
    session.start();

    readEnvironmentSwitches();
    hostLogWriter.open (*this);

    // Last: a host may build the instance off the message thread, whose timer would otherwise tick
    // into members still being set up.
    startTimer (20);
}

KeltoProcessor::~KeltoProcessor()
{
    // The timer goes first because its callback writes to the log and ticks the session, which
    // works on the member. Closing either while ticks still arrive would pull them from under a
    // running callback.
    stopTimer();
    hostLogWriter.close();
    member.close();
}

void KeltoProcessor::readEnvironmentSwitches()
{
    mixOpen.store (platform::environmentEquals ("KELTO_MIX", "1"));
    overlayOn.store (platform::environmentEquals ("KELTO_OVERLAY", "1"));
    debugPrints = platform::environmentEquals ("KELTO_DEBUG", "1");
    // The other three switches need a "1" to turn on; this one stays on unless the variable holds
    // "0".
    leadMirror = !platform::environmentEquals ("KELTO_LEAD_MIRROR", "0");
}

//==============================================================================
int KeltoProcessor::sourceSlack() const noexcept
{
    // The slack is in host samples and counts only while Make Room follows another instance. The
    // reported latency, the engine's extra delay and the published read position all use it, so
    // they have to change together.
    return makeRoomSource.isLinked() ? latencyPlan::sourceSlack (maximumBlock) : 0;
}

int KeltoProcessor::computeOwnLatency() const noexcept
{
    const int index = oversamplingIndex.load();
    return latencyPlan::ownLatency (index, oversamplers.mainLatency (index), pointers.isOn (mrOn), sampleRate,
                                    sourceSlack());
}

void KeltoProcessor::updateReportedLatency()
{
    const int own = computeOwnLatency();
    latencyOwn.store (own);

    // setLatencySamples tells the host through updateHostDisplay, which locks JUCE's listener list
    // and, as VST3, restarts the component: message-thread work. The audio thread therefore only
    // stores its own latency and this runs at prepare and on every housekeeping tick, which are on
    // two threads when the host prepares off the message thread: one at a time.
    const juce::ScopedLock lock (latencyLock);
    // The larger of the two latencies is reported, and processSubBlock makes up the difference
    // with its mirror delay. With 100 samples of its own and a mirror latency of 300 the host is
    // told 300.
    const int reported = juce::jmax (own, session.getMirrorLatency());
    if (reported != getLatencySamples())
    {
        latencyReported.store (reported);
        setLatencySamples (reported);
    }
}

void KeltoProcessor::prepareEngine()
{
    // The third argument is four times the host rate whatever the factor, which is the rate index
    // 2 reaches: at 48 kHz, index 1 runs at 96 kHz and the argument stays 192 kHz. This also runs
    // on the audio thread when the oversampling changes between blocks, so nothing that may block
    // belongs here.
    engine.prepare (sampleRate * (1 << oversamplingIndex.load()), 2, 4.0 * sampleRate, kExtraDelayCapacity);
}

void KeltoProcessor::applyOversamplingIndex()
{
    // The index is stored first because prepareEngine and computeOwnLatency both read it back.
    // Only latencyOwn changes here; the host hears of the new latency from updateReportedLatency.
    oversamplingIndex.store (pointers.oversamplingIndex());
    prepareEngine();
    oversamplers.reset();
    latencyOwn.store (computeOwnLatency());
}

void KeltoProcessor::pushEngineSettings()
{
    const bool linkedSource = makeRoomSource.isLinked();
    // The slack is turned from host samples into engine samples: 512 host samples at index 2
    // become 2048.
    const int extraDelay = linkedSource ? latencyPlan::sourceSlack (maximumBlock) * (1 << oversamplingIndex.load()) : 0;
    settingsFeed.push (engine, soloFlags, linkedSource, extraDelay);
}

//==============================================================================
void KeltoProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // The lower limit also protects forEachSubBlock, which advances by this value: a step of 0
    // would never reach the end of the buffer.
    maximumBlock = juce::jmax (maximumExpectedSamplesPerBlock, kMinimumBlock);

    oversamplers.prepare (maximumBlock);

    for (auto* buffer : { &dryBuffer, &sidechainCopy, &bypassWork })
        buffer->setSize (2, maximumBlock);
    engineRunner.prepare (maximumBlock);
    makeRoomResetRequested.store (false);

    const int n = latencyPlan::analysisSizeFor (sampleRate);
    // For n = 4096 this gives 4096 + 2 * 1024 + 6144 = 12288 samples. Both delay lines get the
    // same size, since the dry path has to cover the processing latency and the mirror delay
    // together.
    const int delaySize = n + 2 * (n / 4) + 6144;
    if (dryDelay.getSize() != delaySize)
        dryDelay.setSize (delaySize);
    else
        dryDelay.clear();
    mirrorDelay.setSize (delaySize);

    analyzer.setSampleRate (sampleRate);
    member.setSampleRate (sampleRate);
    makeRoomSource.prepare (sampleRate, maximumBlock);
    blockSampleCounter = 0;
    statusPublisher.reset();

    // In an offline render the instance announces that it is waiting before its first block, when
    // it has no read position to publish yet.
    if (isNonRealtime() && pointers.isOn (mrOn) && makeRoomSource.isLinked())
        member.publishReadPosition (link::kWaitingPosition);

    hostLogWriter.notePrepared();
    debugBlockCounter = 0;

    if (debugPrints)
        diag::printPrepareBuses (*this);

    // The order matters: the oversamplers and the sample rate are set by now, so the index, the
    // engine and the latency can be worked out from them. The invalidate then makes the push read
    // every parameter, not just those whose counters moved.
    applyOversamplingIndex();
    updateReportedLatency();
    settingsFeed.invalidate();
    pushEngineSettings();

    // The bypass starts from the parameter's present value. The mirror delay's step is four times
    // the bypass step, so its crossfade covers the same range in a quarter of the samples.
    softBypass.prepare (sampleRate, pointers.isOn (bypass));
    mirrorDelay.setCrossfadeStep (4.0f * softBypass.getStep());
}

void KeltoProcessor::reset()
{
    engine.reset();
    mirrorDelay.clear();
    dryDelay.clear();
    oversamplers.reset();
}

//==============================================================================
std::int64_t KeltoProcessor::readHostPosition() const
{
    // A stopped transport counts as unknown, as does a host without a play head or sample time.
    // The host's time belongs to the start of its whole buffer, so the sub-block's offset is
    // added: a buffer at 10000 whose second sub-block starts at 512 gives 10512.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (position->getIsPlaying())
                if (const auto time = position->getTimeInSamples())
                    return *time + subBlockOffset;

    return platform::kUnknownPosition;
}

void KeltoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    forEachSubBlock (buffer, &KeltoProcessor::processSubBlock);
}

void KeltoProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    forEachSubBlock (buffer, &KeltoProcessor::processBypassedSubBlock);
}

void KeltoProcessor::forEachSubBlock (juce::AudioBuffer<float>& buffer, SubBlockProcessor process)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (getMainBusNumInputChannels() == 0 || numSamples == 0)
        return;

    // Hosts may send more than they announced at prepare: split, never refuse.
    const int largestBlock = maximumBlock.load (std::memory_order_relaxed);
    // With a prepared size of 512, a buffer of 1200 samples is processed as 512, 512 and 176. The
    // work buffers hold no more than the prepared size, so a longer piece would overrun them.
    for (int start = 0; start < numSamples; start += largestBlock)
    {
        subBlockOffset = start;
        (this->*process) (buffer, start, juce::jmin (largestBlock, numSamples - start));
    }
    subBlockOffset = 0;
}

void KeltoProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // A view of this sub-block: refers to the host's channels, allocates nothing.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);
    auto mainBus = getBusBuffer (block, true, 0);
    // The work buffers have two channels, so no more than two are processed.
    const int numMain = juce::jmin (mainBus.getNumChannels(), 2);
    float* const* mainChannels = mainBus.getArrayOfWritePointers();

    // The exchange takes the request and clears it in one step, so one made by
    // processBypassedSubBlock restarts Make Room once, on the first normal sub-block afterwards.
    if (makeRoomResetRequested.exchange (false))
        engine.resetMakeRoom();

    auto* hostLog = hostLogWriter.get();
    diag::HostLogRecord* logRecord = nullptr;
    if (hostLog != nullptr)
        logRecord = &hostLog->startBlock (hostLogWriter.makeRecord (*this, numSamples, pointers.isOn (bypass) ? 1 : 0),
                                          mainChannels, numMain, numSamples);

    for (int channel = mainBus.getNumChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < block.getNumChannels())
            block.clear (channel, 0, numSamples);

    // A changed factor takes effect between sub-blocks and before the settings are pushed, because
    // the pushed extra delay is counted in engine samples and depends on it.
    if (pointers.oversamplingIndex() != oversamplingIndex.load())
        applyOversamplingIndex();

    pushEngineSettings();

    const int sidechainChannels = copySidechain (block, numSamples);

    // The own spectra are worked out only while an editor shows them.
    const bool analysed = analyzer.isRead();
    if (analysed)
    {
        analyzer.pushSamples (0, mainChannels, numMain, numSamples);
        if (sidechainChannels > 0)
            analyzer.pushSamples (2, sidechainCopy.getArrayOfReadPointers(), sidechainChannels, numSamples);
    }

    const bool linked = member.isActive();
    // The pre stream has to go out here, while mainChannels still holds the input; the engine
    // later overwrites it in place.
    if (linked)
    {
        member.publishStream (link::LinkMember::kPreStream, mainChannels, numMain, numSamples);
        if (sidechainChannels > 0)
            member.publishStream (link::LinkMember::kSidechainStream, sidechainCopy.getArrayOfReadPointers(),
                                  sidechainChannels, numSamples);
        else
            member.markStreamSilent (link::LinkMember::kSidechainStream);
    }

    if (debugPrints && debugBlockCounter < 2)
        printDebugBlock (block, sidechainChannels, numSamples);
    ++debugBlockCounter;

    const bool bypassOn = pointers.isOn (bypass);
    const bool fullyBypassed = softBypass.isFullyBypassed (bypassOn);
    // Position and clock are read once so that the source reader and the published capture refer
    // to the same moment. The capture keeps its own copy of the position because runEngine may
    // move it back, while the read position below needs the original.
    const auto hostPosition = readHostPosition();
    const auto now = platform::linkClockMicros();
    captureHostPosition = hostPosition;

    // Make Room following another instance reads that track's capture for this moment.
    sourceInUse = linked && pointers.isOn (mrOn) && makeRoomSource.isLinked()
                  && makeRoomSource.fill (member, hostPosition, now, blockSampleCounter, numSamples, sourceSlack(),
                                          isNonRealtime());
    if (!sourceInUse)
        makeRoomSource.clearSyncStatus();

    if (linked)
    {
        const int slack = sourceSlack();
        const bool known = hostPosition != platform::kUnknownPosition;
        // The read position is the end of the block less the slack: at 10000 with 512 samples and
        // a slack of 1024 it is 9488.
        const auto readPosition = sourceInUse && known ? hostPosition + numSamples - slack : platform::kUnknownPosition;
        // Offline, an unknown position is not published, so the last one stays in place; in real
        // time it is published as unknown.
        if (readPosition != platform::kUnknownPosition || !isNonRealtime())
            member.publishReadPosition (readPosition);
        // Waiting is limited to offline renders, since in real time it would hold up the audio
        // callback. This instance's own read position is already out by then, so others can see it
        // during the wait.
        if (isNonRealtime() && known)
            member.waitForFollowers (hostPosition + numSamples);
    }

    const int index = oversamplingIndex.load();
    const int factor = 1 << index;
    // The engine counts its Make Room latency in oversampled samples, so it is divided by the
    // factor. With 60 samples from the oversampler and 8192 from the engine at factor 4, the sum
    // is 60 + 2048 = 2108; a mirror latency of 3000 then leaves an extra delay of 892.
    const int processingLatency =
        juce::roundToInt (oversamplers.mainLatency (index)) + engine.getMakeRoomLatency() / factor;
    const int extraDelay = juce::jmax (0, session.getMirrorLatency() - processingLatency);

    // The delayed dry signal is heard only while bypassed or fading there or back; the line records the
    // track's past all the same, so that a bypass can start from it.
    float* const* dryChannels = dryBuffer.getArrayOfWritePointers();
    if (fullyBypassed || softBypass.needsMixing (bypassOn))
        dryDelay.process (mainChannels, dryChannels, numMain, numSamples, processingLatency + extraDelay);
    else
        dryDelay.write (mainChannels, numMain, numSamples);

    if (fullyBypassed)
    {
        // While fully bypassed the capture is the undelayed input. Its host position needs no
        // correction, because runEngine below is called without capture and leaves the position
        // alone.
        if (linked)
            engineRunner.writeMonoCapture (mainChannels, numMain, numSamples);

        // Make Room keeps analysing on a copy so that it resumes without a cold start.
        if (pointers.isOn (mrOn) || extraDelay > 0)
        {
            for (int channel = 0; channel < numMain; ++channel)
                bypassWork.copyFrom (channel, 0, mainChannels[channel], numSamples);

            runEngine (bypassWork.getArrayOfWritePointers(), numMain, numSamples, sidechainChannels, false);
            // The mirror delay runs on the copy as well, so its line holds recent processed signal
            // when the bypass is released.
            mirrorDelay.process (bypassWork.getArrayOfWritePointers(), numMain, numSamples, extraDelay);
        }

        for (int channel = 0; channel < numMain; ++channel)
            juce::FloatVectorOperations::copy (mainChannels[channel], dryChannels[channel], numSamples);
    }
    else
    {
        runEngine (mainChannels, numMain, numSamples, sidechainChannels, true);

        // Only an instance that follows this one can ask for a mirror delay, so the line records the
        // track's own past (which a delay switched on later fades in from) only while that can happen.
        if (extraDelay > 0 || !mirrorDelay.isTransparent())
            mirrorDelay.process (mainChannels, numMain, numSamples, extraDelay);
        else if (linked && leadMirror)
            mirrorDelay.write (mainChannels, numMain, numSamples);

        // Both signals are aligned here: the dry one was delayed by processingLatency +
        // extraDelay, and the processed one has gone through the engine and the mirror delay.
        // Changing one delay without the other would make the fade comb.
        if (softBypass.needsMixing (bypassOn))
            softBypass.apply (mainChannels, dryChannels, numMain, numSamples, bypassOn);
    }

    // The check comes before the analyser and the post stream, so both get silence instead of NaN
    // or infinity when the block is poisoned.
    restartIfPoisoned (mainChannels, numMain, numSamples);
    if (analysed)
        analyzer.pushSamples (1, mainChannels, numMain, numSamples);

    if (linked)
    {
        member.publishStream (link::LinkMember::kPostStream, mainChannels, numMain, numSamples);
        member.publishCapture (engineRunner.getCapture(), numSamples, captureHostPosition, now);
        publishBlockStatus (numSamples);
    }

    if (logRecord != nullptr)
    {
        if (sourceInUse)
            makeRoomSource.fillLogColumns (*logRecord, member);
        hostLog->finishBlock (sourceInUse ? std::as_const (makeRoomSource).getSamples() : nullptr, numSamples);
    }

    // Advanced at the end, because makeRoomSource.fill needs the count at the sub-block's start.
    blockSampleCounter += numSamples;
}

void KeltoProcessor::processBypassedSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);
    auto mainBus = getBusBuffer (block, true, 0);
    const int numMain = juce::jmin (mainBus.getNumChannels(), 2);
    float* const* mainChannels = mainBus.getArrayOfWritePointers();

    // Make Room restarts its analysis once the host lets the plug-in process again.
    if (pointers.isOn (mrOn))
        makeRoomResetRequested.store (true);

    auto* hostLog = hostLogWriter.get();
    if (hostLog != nullptr)
        hostLog->startBlock (hostLogWriter.makeRecord (*this, numSamples, 2), mainChannels, numMain, numSamples);

    sourceInUse = false;

    captureHostPosition = readHostPosition();
    const auto now = platform::linkClockMicros();
    // The capture is taken before the delay overwrites the channels, so it matches
    // captureHostPosition without a correction.
    if (member.isActive())
        engineRunner.writeMonoCapture (mainChannels, numMain, numSamples);

    // In place: DelayLine writes each sample before reading the delayed one.
    dryDelay.process (mainChannels, mainChannels, numMain, numSamples,
                      juce::jmax (latencyOwn.load(), session.getMirrorLatency()));
    restartIfPoisoned (mainChannels, numMain, numSamples);

    if (analyzer.isRead())
    {
        analyzer.pushSamples (0, mainChannels, numMain, numSamples);
        analyzer.pushSamples (1, mainChannels, numMain, numSamples);
    }

    if (member.isActive())
    {
        member.publishStream (link::LinkMember::kPreStream, mainChannels, numMain, numSamples);
        member.publishStream (link::LinkMember::kPostStream, mainChannels, numMain, numSamples);
        member.markStreamSilent (link::LinkMember::kSidechainStream);
        member.publishCapture (engineRunner.getCapture(), numSamples, captureHostPosition, now);
        publishBlockStatus (numSamples);
    }

    if (hostLog != nullptr)
        hostLog->finishBlock (nullptr, numSamples);

    blockSampleCounter += numSamples;
}

// A NaN or infinity from the host would stay in every filter, delay and oversampler state and
// silence the plug-in for good. Such a block goes out as silence and everything it reached starts
// again, so that finite input gives finite output from the next block on.
bool KeltoProcessor::restartIfPoisoned (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (!dsp::containsNonFinite (channels, numChannels, numSamples))
        return false;

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (channels[c], numSamples);

    engine.reset();
    oversamplers.reset();
    dryDelay.clear();
    mirrorDelay.clear();
    return true;
}

int KeltoProcessor::copySidechain (juce::AudioBuffer<float>& block, int numSamples)
{
    if (getBusCount (true) < 2 || !getBus (true, 1)->isEnabled())
        return 0;

    // A host may hand over fewer channels than the buses hold (JUCE's Standalone does when the audio
    // device has fewer inputs than the main pair and the sidechain): the sidechain is then what the
    // block has of it, or nothing.
    const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
    // The limit also catches a negative remainder. With the sidechain starting at channel 2, a
    // block of three channels gives one sidechain channel, and a block of one gives 1 - 2 = -1,
    // held at 0.
    const int channels = juce::jlimit (0, 2, juce::jmin (getBus (true, 1)->getNumberOfChannels(),
                                                         block.getNumChannels() - first));
    for (int channel = 0; channel < channels; ++channel)
        sidechainCopy.copyFrom (channel, 0, block, first + channel, 0, numSamples);

    return channels;
}

void KeltoProcessor::runEngine (float* const* channels, int numChannels, int numSamples, int sidechainChannels,
                                bool capture)
{
    const int index = oversamplingIndex.load();
    const EngineRunner::Inputs inputs { sidechainChannels > 0 ? sidechainCopy.getArrayOfWritePointers() : nullptr,
                                        sidechainChannels, sourceInUse ? makeRoomSource.getSamples() : nullptr };

    // The mono capture goes out on the link only.
    engineRunner.run (index, channels, numChannels, numSamples, inputs, capture && member.isActive());

    // The capture is taken between upsampling and downsampling, so it lags the input by about half
    // the oversampler's round trip. A latency of 60 samples moves its position back by 30. An
    // unknown position is left alone, as subtracting would turn the marker into an ordinary
    // number.
    if (capture && index > 0 && captureHostPosition != platform::kUnknownPosition)
        captureHostPosition -= static_cast<std::int64_t> (oversamplers.mainLatency (index) * 0.5f);
}

void KeltoProcessor::printDebugBlock (const juce::AudioBuffer<float>& block, int sidechainChannels, int numSamples)
{
    float peak = 0.0f;
    for (int channel = 0; channel < sidechainChannels; ++channel)
        peak = juce::jmax (peak, sidechainCopy.getMagnitude (channel, 0, numSamples));
    diag::printBlockBuses (*this, block.getNumChannels(), sidechainChannels, peak);
}

//==============================================================================
void KeltoProcessor::publishBlockStatus (int numSamples) noexcept
{
    statusPublisher.publish (member, session.isSessionEditorOpen(), numSamples, engine, soloFlags, makeRoomSource,
                             { sampleRate, oversamplingIndex.load(), latencyReported.load() });
}

//==============================================================================
void KeltoProcessor::timerCallback()
{
    // Latency is updated before the log is written, so a change shows up in the same tick's lines.
    // If session.tick changes the mirror latency, the next tick reports it.
    updateReportedLatency();
    hostLogWriter.writeLines (*this);
    session.tick();
}

//==============================================================================
int KeltoProcessor::addBand (int type, double frequency, double gain, double q)
{
    const int band = kelto::addBand (parameters, type, frequency, gain, q);
    // A negative result means no band was added. Otherwise the solo flag is cleared so that the
    // new band does not inherit one from an earlier use of the slot.
    if (band >= 0)
        setSoloFlag (band, false);
    return band;
}

void KeltoProcessor::removeBand (int band)
{
    if (!isBandUsed (parameters, band))
        return;

    setSoloFlag (band, false);
    // Only the used and on parameters go to 0; frequency, gain and the rest keep their values.
    // Both changes go through the host, so it sees them like any other parameter edit.
    for (auto suffix : { bandUsed, bandOn })
        if (auto* parameter = parameters.getParameter (bandParameterId (band, bandParameterSpecs()[suffix].id)))
            parameter->setValueNotifyingHost (0.0f);

    if (selectedBand.load() == band)
        selectedBand.store (-1);
}

dsp::BandSettings KeltoProcessor::bandSettings (int band) const noexcept
{
    if (band < 0 || band >= kNumBands)
        return {};
    return pointers.readBand (band, getSoloFlag (band));
}

bool KeltoProcessor::getSoloFlag (int band) const noexcept
{
    return band >= 0 && band < kNumBands && soloFlags[static_cast<size_t> (band)].load() != 0;
}

void KeltoProcessor::setSoloFlag (int band, bool on) noexcept
{
    if (band < 0 || band >= kNumBands)
        return;
    // The flag is stored before the counter moves. The other way round, the audio thread could see
    // the new count, read the old flag and not look again.
    soloFlags[static_cast<size_t> (band)].store (on ? 1 : 0);
    settingsFeed.noteSoloChange (band);
}

//==============================================================================
void KeltoProcessor::clearSoloFlags() noexcept
{
    for (int band = 0; band < kNumBands; ++band)
    {
        soloFlags[static_cast<size_t> (band)].store (0);
        settingsFeed.noteSoloChange (band);
    }
}

void KeltoProcessor::notifyEditorOfNewState()
{
    if (editorListening.load())
        stateChanged.sendChangeMessage();
}

void KeltoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy takes the extra properties, so the live parameter tree is not touched. Solo flags
    // are not written, which is why restoring a state clears them.
    auto state = parameters.copyState();
    state.setProperty ("presetName", presets.getName(), nullptr);
    state.setProperty ("selectedBand", selectedBand.load(), nullptr);
    state.setProperty ("version", "0.0.0", nullptr);
    state.setProperty ("trackName", identity.getUserName(), nullptr);
    state.setProperty ("mixOpen", mixOpen.load(), nullptr);
    state.setProperty ("overlayOn", overlayOn.load(), nullptr);
    state.setProperty ("makeRoomSource", makeRoomSource.getName(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KeltoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = stateEncoding::decodeBlob (data, sizeInBytes);
    // Data that cannot be decoded or is not a state leaves the instance exactly as it was.
    if (xml == nullptr || !stateEncoding::isStateXml (*xml))
        return;

    // Copying into a fresh tree fixes the root type to kStateType, whatever the XML's root tag
    // was.
    juce::ValueTree state (stateEncoding::kStateType);
    state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    const int band = state.getProperty ("selectedBand", -1);
    presets.setName (state.getProperty ("presetName", "Default").toString());
    // Values from -2 to kNumBands - 1 are accepted; anything else, like a missing property,
    // becomes -1 so that no later lookup uses a band that does not exist.
    selectedBand.store (band >= -2 && band < kNumBands ? band : -1);
    setTrackName (state.getProperty ("trackName", "").toString());
    mixOpen.store (state.getProperty ("mixOpen", false));
    overlayOn.store (state.getProperty ("overlayOn", false));
    setMakeRoomSource (state.getProperty ("makeRoomSource", "").toString());

    restoreState (state);
    // Follows restoreState so that the history restarts with the restored parameters in place.
    presets.restartHistory();
}

void KeltoProcessor::restoreState (const juce::ValueTree& state)
{
    // ValueTree handles share their data and replaceState adopts the tree it is given. Without
    // this copy the clean-up steps, and later parameter changes, would write into the caller's
    // tree, such as a preset's. The live parameters change once, at replaceState, after all the
    // clean-up.
    auto copy = state.createCopy();
    stateEncoding::dropForeignEntries (copy);
    stateEncoding::dropUnusableParameterEntries (copy);
    stateEncoding::dropRepeatedParameterEntries (copy);
    stateEncoding::keepMissingParameterEntries (copy, parameters);
    stateEncoding::holdParameterEntriesInRange (copy, parameters);
    parameters.replaceState (copy);
    clearSoloFlags();
    notifyEditorOfNewState();
}

//==============================================================================
void KeltoProcessor::resetToDefault()
{
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    clearSoloFlags();
    selectedBand.store (-1);
    presets.setName ("Default");
    notifyEditorOfNewState();
    // Pushed after every parameter has its default, so the whole reset is one undo step.
    pushUndoStep();
}
} // namespace kelto
