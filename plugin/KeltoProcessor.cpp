#include "KeltoProcessor.h"

#include "BuildInfo.h"
#include "PresetFiles.h"
#include "SourceLogColumns.h"
#include "StateEncoding.h"
#include "platform/Environment.h"
#include "platform/LinkClock.h"
#include "platform/ProcessInfo.h"
#include "ui/KeltoEditor.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace kelto
{
namespace
{
constexpr int kMinimumBlock = 16;
constexpr int kExtraDelayCapacity = 16384;

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

int clampedSourceSlack (int maximumBlock) { return juce::jlimit (512, 4096, 2 * maximumBlock); }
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
      pointers (parameters)
{
    if (linkBus != nullptr)
        member.open (std::move (linkBus));
    else
        member.open();

    clearSoloFlags();

    history.reset (parameters.copyState());
    inactiveSlot = parameters.copyState();

    layoutHash = parameterLayoutHash (*this);
    parameterValues.resize (static_cast<size_t> (juce::jmin (getParameters().size(), link::kMaxParameters)));

    if (member.isActive())
    {
        publishIdentity();
        publishAllParameters();
    }

    startTimer (20);
    readEnvironmentSwitches();
    openHostLog();
}

KeltoProcessor::~KeltoProcessor()
{
    stopTimer();
    hostLog.reset();
    member.close();
}

void KeltoProcessor::readEnvironmentSwitches()
{
    mixOpen.store (platform::environmentEquals ("KELTO_MIX", "1"));
    overlayOn.store (platform::environmentEquals ("KELTO_OVERLAY", "1"));
    debugPrints = platform::environmentEquals ("KELTO_DEBUG", "1");
    leadMirror = !platform::environmentEquals ("KELTO_LEAD_MIRROR", "0");
}

//==============================================================================
bool KeltoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    if (in != layouts.getMainOutputChannelSet() || !isMonoOrStereo (in))
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.getChannelSet (true, 1);
        return sidechain.isDisabled() || isMonoOrStereo (sidechain);
    }
    return true;
}

//==============================================================================
int KeltoProcessor::analysisSizeFor (double rate) const noexcept
{
    int order = 11;
    while (rate > 50000.0 && order < 15)
    {
        rate *= 0.5;
        ++order;
    }
    return 1 << order;
}

int KeltoProcessor::sourceSlack() const noexcept { return sourceLinked ? clampedSourceSlack (maximumBlock) : 0; }

int KeltoProcessor::computeOwnLatency() const noexcept
{
    const int index = oversamplingIndex.load();
    const int factor = 1 << index;
    int latency = index > 0 ? juce::roundToInt (oversamplers.mainLatency (index)) : 0;

    if (pointers.isOn (mrOn))
    {
        const int n = analysisSizeFor (sampleRate * factor);
        latency += (n + factor * sourceSlack() + 2 * (n / 4)) / factor;
    }
    return latency;
}

void KeltoProcessor::updateReportedLatency()
{
    const int own = computeOwnLatency();
    latencyOwn.store (own);

    // setLatencySamples tells the host through updateHostDisplay, which locks JUCE's listener list
    // and, as VST3, restarts the component: message-thread work. The audio thread therefore only
    // stores its own latency and this runs at prepare and on every housekeeping tick.
    const int reported = juce::jmax (own, mirrorLatency.load());
    if (reported != getLatencySamples())
    {
        latencyReported.store (reported);
        setLatencySamples (reported);
    }
}

void KeltoProcessor::prepareEngine()
{
    engine.prepare (sampleRate * (1 << oversamplingIndex.load()), 2, 4.0 * sampleRate, kExtraDelayCapacity);
}

void KeltoProcessor::applyOversamplingIndex()
{
    oversamplingIndex.store (pointers.oversamplingIndex());
    prepareEngine();
    oversamplers.reset();
    latencyOwn.store (computeOwnLatency());
}

void KeltoProcessor::pushEngineSettings()
{
    for (int band = 0; band < kNumBands; ++band)
        engine.setBand (band, pointers.readBand (band, soloFlags[static_cast<size_t> (band)].load() != 0));

    engine.setGlobal (pointers.readGlobal());

    const int extraDelay = sourceLinked ? clampedSourceSlack (maximumBlock) * (1 << oversamplingIndex.load()) : 0;
    engine.setMakeRoom (pointers.readMakeRoom (sourceLinked, extraDelay));
}

//==============================================================================
void KeltoProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maximumBlock = juce::jmax (maximumExpectedSamplesPerBlock, kMinimumBlock);

    oversamplers.prepare (maximumBlock);

    for (auto* buffer : { &dryBuffer, &sidechainCopy, &bypassWork })
        buffer->setSize (2, maximumBlock);
    sourceBuffer.setSize (1, maximumBlock);
    captureBuffer.setSize (1, maximumBlock);
    oversampledCapture.setSize (1, 4 * maximumBlock);
    makeRoomResetRequested.store (false);

    const int n = analysisSizeFor (sampleRate);
    const int delaySize = n + 2 * (n / 4) + 6144;
    if (dryDelay.getSize() != delaySize)
        dryDelay.setSize (delaySize);
    else
        dryDelay.clear();
    mirrorDelay.setSize (delaySize);

    analyzer.setSampleRate (sampleRate);
    member.setSampleRate (sampleRate);
    aligner.reset (sampleRate);
    alignedSlot = -1;
    offlineWaitSkip = 0;
    blockSampleCounter = 0;

    if (isNonRealtime() && pointers.isOn (mrOn) && sourceLinked.load())
        member.publishReadPosition (link::kWaitingPosition);

    prepareGeneration.fetch_add (1);
    debugBlockCounter = 0;

    if (debugPrints)
    {
        const auto* sidechainBus = getBusCount (true) > 1 ? getBus (true, 1) : nullptr;
        std::fprintf (stderr, "[kelto] prepareToPlay: buses in=%d scBusEnabled=%d scBusCh=%d mainCh=%d\n",
                      getBusCount (true), sidechainBus != nullptr ? (sidechainBus->isEnabled() ? 1 : 0) : 255,
                      sidechainBus != nullptr ? sidechainBus->getNumberOfChannels() : -1,
                      getMainBusNumInputChannels());
    }

    applyOversamplingIndex();
    updateReportedLatency();
    pushEngineSettings();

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
    for (int start = 0; start < numSamples; start += maximumBlock)
    {
        subBlockOffset = start;
        (this->*process) (buffer, start, juce::jmin (maximumBlock, numSamples - start));
    }
    subBlockOffset = 0;
}

void KeltoProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // A view of this sub-block: refers to the host's channels, allocates nothing.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);
    auto mainBus = getBusBuffer (block, true, 0);
    const int numMain = juce::jmin (mainBus.getNumChannels(), 2);
    float* const* mainChannels = mainBus.getArrayOfWritePointers();

    if (makeRoomResetRequested.exchange (false))
        engine.resetMakeRoom();

    diag::HostLogRecord* logRecord = nullptr;
    if (hostLog != nullptr)
        logRecord = &hostLog->startBlock (makeHostLogRecord (numSamples, pointers.isOn (bypass) ? 1 : 0), mainChannels,
                                          numMain, numSamples);

    for (int channel = mainBus.getNumChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < block.getNumChannels())
            block.clear (channel, 0, numSamples);

    if (pointers.oversamplingIndex() != oversamplingIndex.load())
        applyOversamplingIndex();

    pushEngineSettings();

    const int sidechainChannels = copySidechain (block, numSamples);

    analyzer.pushSamples (0, mainChannels, numMain, numSamples);
    if (sidechainChannels > 0)
        analyzer.pushSamples (2, sidechainCopy.getArrayOfReadPointers(), sidechainChannels, numSamples);

    const bool linked = member.isActive();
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
    const auto hostPosition = readHostPosition();
    const auto now = platform::linkClockMicros();
    captureHostPosition = hostPosition;

    // Make Room following another instance reads that track's capture for this moment.
    sourceInUse = linked && pointers.isOn (mrOn) && sourceLinked.load() && fillSourceBuffer (hostPosition, now, numSamples);
    if (!sourceInUse)
    {
        sourceSyncStatus.store (0);
        sourceSlackMs.store (0.0f);
    }

    if (linked)
    {
        const int slack = sourceSlack();
        const bool known = hostPosition != platform::kUnknownPosition;
        const auto readPosition = sourceInUse && known ? hostPosition + numSamples - slack : platform::kUnknownPosition;
        if (readPosition != platform::kUnknownPosition || !isNonRealtime())
            member.publishReadPosition (readPosition);
        if (isNonRealtime() && known)
            member.waitForFollowers (hostPosition + numSamples);
    }

    const int index = oversamplingIndex.load();
    const int factor = 1 << index;
    const int processingLatency =
        juce::roundToInt (oversamplers.mainLatency (index)) + engine.getMakeRoomLatency() / factor;
    const int extraDelay = juce::jmax (0, mirrorLatency.load() - processingLatency);

    float* const* dryChannels = dryBuffer.getArrayOfWritePointers();
    dryDelay.process (mainChannels, dryChannels, numMain, numSamples, processingLatency + extraDelay);

    if (fullyBypassed)
    {
        writeMonoCapture (mainChannels, numMain, numSamples);

        // Make Room keeps analysing on a copy so that it resumes without a cold start.
        if (pointers.isOn (mrOn) || extraDelay > 0)
        {
            for (int channel = 0; channel < numMain; ++channel)
                bypassWork.copyFrom (channel, 0, mainChannels[channel], numSamples);

            runEngine (bypassWork.getArrayOfWritePointers(), numMain, numSamples, sidechainChannels, false);
            mirrorDelay.process (bypassWork.getArrayOfWritePointers(), numMain, numSamples, extraDelay);
        }

        for (int channel = 0; channel < numMain; ++channel)
            juce::FloatVectorOperations::copy (mainChannels[channel], dryChannels[channel], numSamples);
    }
    else
    {
        runEngine (mainChannels, numMain, numSamples, sidechainChannels, true);

        if (extraDelay > 0 || !mirrorDelay.isTransparent())
            mirrorDelay.process (mainChannels, numMain, numSamples, extraDelay);
        else
            mirrorDelay.write (mainChannels, numMain, numSamples);

        if (softBypass.needsMixing (bypassOn))
            softBypass.apply (mainChannels, dryChannels, numMain, numSamples, bypassOn);
    }

    restartIfPoisoned (mainChannels, numMain, numSamples);
    analyzer.pushSamples (1, mainChannels, numMain, numSamples);

    if (linked)
    {
        member.publishStream (link::LinkMember::kPostStream, mainChannels, numMain, numSamples);
        member.publishCapture (captureBuffer.getReadPointer (0), numSamples, captureHostPosition, now);
        publishBlockStatus (numSamples);
    }

    if (logRecord != nullptr)
    {
        if (sourceInUse)
        {
            const auto stream = member.sourceStream (alignedSlot);
            fillSourceColumns (*logRecord, alignedSlot, aligner, LinkCaptureSource (stream));
        }
        hostLog->finishBlock (sourceInUse ? sourceBuffer.getReadPointer (0) : nullptr, numSamples);
    }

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

    if (hostLog != nullptr)
        hostLog->startBlock (makeHostLogRecord (numSamples, 2), mainChannels, numMain, numSamples);

    sourceInUse = false;

    captureHostPosition = readHostPosition();
    const auto now = platform::linkClockMicros();
    writeMonoCapture (mainChannels, numMain, numSamples);

    // In place: DelayLine writes each sample before reading the delayed one.
    dryDelay.process (mainChannels, mainChannels, numMain, numSamples,
                      juce::jmax (latencyOwn.load(), mirrorLatency.load()));
    restartIfPoisoned (mainChannels, numMain, numSamples);

    analyzer.pushSamples (0, mainChannels, numMain, numSamples);
    analyzer.pushSamples (1, mainChannels, numMain, numSamples);

    if (member.isActive())
    {
        member.publishStream (link::LinkMember::kPreStream, mainChannels, numMain, numSamples);
        member.publishStream (link::LinkMember::kPostStream, mainChannels, numMain, numSamples);
        member.markStreamSilent (link::LinkMember::kSidechainStream);
        member.publishCapture (captureBuffer.getReadPointer (0), numSamples, captureHostPosition, now);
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
    float probe = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            probe += channels[c][i] * 0.0f; // NaN for any NaN or infinity, else 0

    if (probe == 0.0f)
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

    auto sidechainBus = getBusBuffer (block, true, 1);
    const int channels = juce::jmin (sidechainBus.getNumChannels(), 2);
    for (int channel = 0; channel < channels; ++channel)
        sidechainCopy.copyFrom (channel, 0, sidechainBus, channel, 0, numSamples);

    return channels;
}

void KeltoProcessor::writeMonoCapture (const float* const* channels, int numChannels, int numSamples)
{
    float* capture = captureBuffer.getWritePointer (0);
    if (numChannels == 1)
    {
        juce::FloatVectorOperations::copy (capture, channels[0], numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        capture[i] = 0.5f * (channels[0][i] + channels[1][i]);
}

void KeltoProcessor::runEngine (float* const* channels, int numChannels, int numSamples, int sidechainChannels,
                                bool capture)
{
    const int index = oversamplingIndex.load();
    const float* const* sidechain = sidechainChannels > 0 ? sidechainCopy.getArrayOfReadPointers() : nullptr;
    const float* source = sourceInUse ? sourceBuffer.getReadPointer (0) : nullptr;

    if (index == 0)
    {
        engine.process (channels, numChannels, numSamples, sidechain, sidechainChannels, source,
                        capture ? captureBuffer.getWritePointer (0) : nullptr);
        return;
    }

    const int factor = 1 << index;
    juce::dsp::AudioBlock<float> mainBlock (channels, static_cast<size_t> (numChannels), static_cast<size_t> (numSamples));
    auto upMain = oversamplers.main (index).processSamplesUp (mainBlock);

    float* upChannels[2] = { upMain.getChannelPointer (0), numChannels > 1 ? upMain.getChannelPointer (1) : nullptr };
    const float* upSidechain[2] = { nullptr, nullptr };
    if (sidechain != nullptr)
    {
        juce::dsp::AudioBlock<float> sidechainBlock (sidechainCopy.getArrayOfWritePointers(),
                                                     static_cast<size_t> (sidechainChannels),
                                                     static_cast<size_t> (numSamples));
        auto upBlock = oversamplers.sidechain (index).processSamplesUp (sidechainBlock);
        for (int channel = 0; channel < sidechainChannels; ++channel)
            upSidechain[channel] = upBlock.getChannelPointer (static_cast<size_t> (channel));
    }

    const float* upSource = nullptr;
    if (source != nullptr)
    {
        float* sourceChannels[] = { sourceBuffer.getWritePointer (0) };
        juce::dsp::AudioBlock<float> sourceBlock (sourceChannels, 1, static_cast<size_t> (numSamples));
        upSource = oversamplers.source (index).processSamplesUp (sourceBlock).getChannelPointer (0);
    }

    float* upCapture = capture ? oversampledCapture.getWritePointer (0) : nullptr;
    engine.process (upChannels, numChannels, numSamples * factor, sidechain != nullptr ? upSidechain : nullptr,
                    sidechainChannels, upSource, upCapture);

    oversamplers.main (index).processSamplesDown (mainBlock);

    if (capture)
    {
        // Every F-th sample is enough for the link's mono capture; it is not listened to.
        float* captureOut = captureBuffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            captureOut[i] = upCapture[i * factor];

        if (captureHostPosition != platform::kUnknownPosition)
            captureHostPosition -= static_cast<std::int64_t> (oversamplers.mainLatency (index) * 0.5f);
    }
}

void KeltoProcessor::printDebugBlock (const juce::AudioBuffer<float>& block, int sidechainChannels, int numSamples)
{
    float peak = 0.0f;
    for (int channel = 0; channel < sidechainChannels; ++channel)
        peak = juce::jmax (peak, sidechainCopy.getMagnitude (channel, 0, numSamples));

    const auto* sidechainBus = getBusCount (true) > 1 ? getBus (true, 1) : nullptr;
    std::fprintf (stderr, "[kelto] buses in=%d bufferCh=%d mainCh=%d scBusEnabled=%d scBusCh=%d scCh=%d scPeak=%.4f\n",
                  getBusCount (true), block.getNumChannels(), getMainBusNumInputChannels(),
                  sidechainBus != nullptr ? (sidechainBus->isEnabled() ? 1 : 0) : 255,
                  sidechainBus != nullptr ? sidechainBus->getNumberOfChannels() : -1, sidechainChannels,
                  static_cast<double> (peak));
}

//==============================================================================
bool KeltoProcessor::fillSourceBuffer (std::int64_t hostPosition, std::int64_t now, int numSamples)
{
    const int slot = sourceSlot.load();
    const auto stream = member.sourceStream (slot);
    if (!stream)
        return false;

    if (slot != alignedSlot)
    {
        aligner.reset (sampleRate);
        alignedSlot = slot;
    }

    const LinkCaptureSource source (stream);
    const int slack = sourceSlack();

    // Offline, the source may not have rendered this stretch yet: wait a little for it, and stop
    // waiting for a while when it never comes.
    if (isNonRealtime() && hostPosition != platform::kUnknownPosition)
    {
        if (offlineWaitSkip > 0)
            --offlineWaitSkip;
        else
        {
            int rounds = 0;
            while (!SourceAligner::sourceHasCaught (source, hostPosition, numSamples, slack) && ++rounds <= 300)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (rounds > 300)
                offlineWaitSkip = 256;
        }
    }

    aligner.read (source, blockSampleCounter, hostPosition, now, slack, sourceBuffer.getWritePointer (0), numSamples);
    sourceSyncStatus.store (aligner.getStatus());
    sourceSlackMs.store (aligner.getSlackMs());
    return true;
}

void KeltoProcessor::publishBlockStatus (int numSamples) noexcept
{
    member.publishBlock (numSamples);

    for (int band = 0; band < kNumBands; ++band)
    {
        status.dynamicGain[band] = engine.getDisplayDynamicGainDb (band);
        status.overThreshold[band] = engine.getDisplayOverThresholdDb (band);
        status.solo[band] = soloFlags[static_cast<size_t> (band)].load();
    }

    std::copy_n (engine.getMakeRoomCutProfile(), link::kCutProfilePoints, status.cutProfile);
    status.deepestCut = engine.getMakeRoomDeepestCut();
    status.autoGain = engine.getDisplayAutoGainDb();
    for (int channel = 0; channel < 2; ++channel)
    {
        status.inputPeak[channel] = engine.getDisplayInPeakDb (channel);
        status.outputPeak[channel] = engine.getDisplayOutPeakDb (channel);
    }
    status.hostSampleRate = static_cast<float> (sampleRate);
    status.engineSampleRate = static_cast<float> (sampleRate * (1 << oversamplingIndex.load()));
    status.reportedLatency = latencyReported.load();
    status.sourceSlot = sourceSlot.load();
    status.alignmentStatus = sourceSyncStatus.load();
    status.slackMs = sourceSlackMs.load();
    member.publishStatus (status);
}

//==============================================================================
void KeltoProcessor::timerCallback()
{
    updateReportedLatency();

    if (hostLog != nullptr)
    {
        writeHostLogLines();
        hostLog->flush();
    }

    member.heartbeat();
    if (!member.isActive())
    {
        mirrorLatency.store (0);
        sourceSlot.store (-1);
        return;
    }

    publishIdentity();
    member.publishUndoState (canUndo(), canRedo());
    member.setFlag (link::kFlagBypassed, pointers.isOn (bypass));
    member.setFlag (link::kFlagEditorOpen, editorOpen.load());

    resolveSourceSlot();
    member.publishMakeRoomSource (pointers.isOn (mrOn) ? sourceSlot.load() : -1, latencyOwn.load());
    mirrorLatency.store (leadMirror ? member.mirrorLatency() : 0);

    for (int count = 0; count < 1024; ++count)
    {
        const auto command = member.popCommand();
        if (!command)
            break;
        applyCommand (*command);
    }

    publishAllParameters();
    endStaleGestures();
}

void KeltoProcessor::publishIdentity()
{
    const juce::ScopedLock sl (lock);
    member.publishTrackName (getTrackName(), userTrackName.isEmpty() && hostTrackName.isNotEmpty());
    member.publishColour (getTrackColour());
}

void KeltoProcessor::publishAllParameters()
{
    const auto& list = getParameters();
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = list[static_cast<int> (i)]->getValue();

    member.publishParameters (static_cast<int> (parameterValues.size()), layoutHash, parameterValues.data());
}

void KeltoProcessor::resolveSourceSlot()
{
    if (!sourceLinked.load())
        return;

    auto* bus = member.getBus();
    if (bus == nullptr)
    {
        sourceSlot.store (-1);
        return;
    }

    const auto now = platform::linkClockMicros();
    const int current = sourceSlot.load();
    if (--rescanCountdown > 0 && current >= 0 && bus->isSlotAlive (current, now))
        return;

    // Looked up again at most every 200 ms while the slot stays live.
    rescanCountdown = 10;
    const auto wanted = getMakeRoomSource();
    int found = -1;
    for (const auto& info : bus->listLiveSlots (now))
        if (info.slot != member.getSlot() && bus->slotTrackName (info.slot) == wanted)
        {
            found = info.slot;
            break;
        }
    sourceSlot.store (found);
}

void KeltoProcessor::applyCommand (const link::LinkCommand& command)
{
    const auto& list = getParameters();
    const bool validIndex = command.index >= 0 && command.index < list.size() && command.index < link::kMaxParameters;
    const auto index = static_cast<size_t> (juce::jmax (0, command.index));

    switch (command.code)
    {
        case 1:
            if (validIndex && std::isfinite (command.value))
                list[command.index]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, command.value));
            break;
        case 2:
            if (validIndex && gestureStarted[index] == 0.0)
            {
                list[command.index]->beginChangeGesture();
                gestureStarted[index] = juce::Time::getMillisecondCounterHiRes() * 0.001;
            }
            break;
        case 3:
            if (validIndex && gestureStarted[index] != 0.0)
            {
                list[command.index]->endChangeGesture();
                gestureStarted[index] = 0.0;
            }
            break;
        case 4:
            setSoloFlag (command.index, command.value > 0.5f);
            break;
        case 5: pushUndoStep(); break;
        case 6: undo(); break;
        case 7: redo(); break;
        case 8:
            if (command.index < 0)
                setMakeRoomSource ({});
            else if (command.index != member.getSlot() && member.getBus() != nullptr
                     && member.getBus()->isSlotAlive (command.index, platform::linkClockMicros()))
                setMakeRoomSource (member.getBus()->slotTrackName (command.index));
            break;
        default: break;
    }
}

void KeltoProcessor::endStaleGestures()
{
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto& list = getParameters();
    for (size_t i = 0; i < gestureStarted.size(); ++i)
        if (gestureStarted[i] != 0.0 && now - gestureStarted[i] > 10.0)
        {
            if (static_cast<int> (i) < list.size())
                list[static_cast<int> (i)]->endChangeGesture();
            gestureStarted[i] = 0.0;
        }
}

//==============================================================================
void KeltoProcessor::openHostLog()
{
    const auto identifier = member.isActive() ? member.getToken()
                                              : static_cast<std::uint64_t> (juce::Random::getSystemRandom().nextInt64());
    hostLog = diag::HostLog::create (identifier);
    if (hostLog == nullptr)
        return;

    const auto build = buildInfo();
    hostLog->note (juce::String ("host=\"") + juce::PluginHostType().getHostDescription() + "\" wrapper="
                   + getWrapperTypeDescription (wrapperType) + " version=" + build.version
                   + " git=" + build.commit + " exe=\"" + juce::String (platform::executableName())
                   + "\" pid=" + juce::String (platform::processId())
                   + " slot=" + juce::String (getLinkSlot()) + " lead_mirror=" + (leadMirror ? "1" : "0"));
}

void KeltoProcessor::writeHostLogLines()
{
    const int generation = prepareGeneration.load();
    if (generation != loggedPrepareGeneration)
    {
        loggedPrepareGeneration = generation;
        hostLog->note ("prepare sample_rate=" + juce::String (sampleRate, 1) + " max_block=" + juce::String (maximumBlock)
                       + " main_channels=" + juce::String (getMainBusNumInputChannels())
                       + " nonrealtime=" + (isNonRealtime() ? "1" : "0"));
    }

    const int reported = getLatencySamples();
    if (reported != loggedLatency)
    {
        loggedLatency = reported;
        hostLog->note ("latency reported=" + juce::String (reported) + " own=" + juce::String (latencyOwn.load())
                       + " mirror=" + juce::String (mirrorLatency.load()));
    }

    const auto status = "track=\"" + getTrackName() + "\" slot=" + juce::String (getLinkSlot())
                        + " make_room=" + (pointers.isOn (mrOn) ? "1" : "0") + " source=\"" + getMakeRoomSource()
                        + "\" source_slot=" + juce::String (sourceSlot.load()) + " bypass="
                        + (pointers.isOn (bypass) ? "1" : "0") + " oversampling=" + juce::String (oversamplingIndex.load());
    if (status != lastLoggedStatus)
    {
        lastLoggedStatus = status;
        hostLog->note (status);
    }
}

diag::HostLogRecord KeltoProcessor::makeHostLogRecord (int numSamples, int bypassState) const
{
    diag::HostLogRecord record;
    record.wallMicros = static_cast<std::uint64_t> (platform::linkClockMicros());
    record.counter = static_cast<std::uint64_t> (blockSampleCounter);
    record.n = numSamples;
    record.maxBlock = maximumBlock;

    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
        {
            record.playing = position->getIsPlaying() ? 1 : 0;
            if (const auto time = position->getTimeInSamples())
                record.timeline = *time + subBlockOffset;
        }

    const int index = oversamplingIndex.load();
    record.nonRealtime = isNonRealtime() ? 1 : 0;
    record.bypass = static_cast<std::uint8_t> (bypassState);
    record.makeRoom = pointers.isOn (mrOn) ? 1 : 0;
    record.oversampling = static_cast<std::uint8_t> (index);
    record.reportedLatency = latencyReported.load();
    record.ownLatency = latencyOwn.load();
    record.mirrorLatency = mirrorLatency.load();
    record.engineLatency = juce::roundToInt (oversamplers.mainLatency (index)) + engine.getMakeRoomLatency() / (1 << index);
    return record;
}

//==============================================================================
int KeltoProcessor::addBand (int type, double frequency, double gain, double q)
{
    const int band = kelto::addBand (parameters, type, frequency, gain, q);
    if (band >= 0)
        setSoloFlag (band, false);
    return band;
}

void KeltoProcessor::removeBand (int band)
{
    if (!isBandUsed (parameters, band))
        return;

    setSoloFlag (band, false);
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
    if (band >= 0 && band < kNumBands)
        soloFlags[static_cast<size_t> (band)].store (on ? 1 : 0);
}

//==============================================================================
juce::AudioProcessorEditor* KeltoProcessor::createEditor() { return new ui::KeltoEditor (*this); }

//==============================================================================
void KeltoProcessor::clearSoloFlags() noexcept
{
    for (auto& flag : soloFlags)
        flag.store (0);
}

void KeltoProcessor::notifyEditorOfNewState()
{
    if (editorListening.load())
        stateChanged.sendChangeMessage();
}

void KeltoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    {
        const juce::ScopedLock sl (lock);
        state.setProperty ("presetName", presetName, nullptr);
        state.setProperty ("selectedBand", selectedBand.load(), nullptr);
        state.setProperty ("version", "0.0.0", nullptr);
        state.setProperty ("trackName", userTrackName, nullptr);
        state.setProperty ("mixOpen", mixOpen.load(), nullptr);
        state.setProperty ("overlayOn", overlayOn.load(), nullptr);
        state.setProperty ("makeRoomSource", makeRoomSourceName, nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KeltoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = stateEncoding::decodeBlob (data, sizeInBytes);
    if (xml == nullptr || !stateEncoding::isStateXml (*xml))
        return;

    juce::ValueTree state (stateEncoding::kStateType);
    state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    const int band = state.getProperty ("selectedBand", -1);
    {
        const juce::ScopedLock sl (lock);
        presetName = state.getProperty ("presetName", "Default").toString();
    }
    selectedBand.store (band >= -2 && band < kNumBands ? band : -1);
    setTrackName (state.getProperty ("trackName", "").toString());
    mixOpen.store (state.getProperty ("mixOpen", false));
    overlayOn.store (state.getProperty ("overlayOn", false));
    setMakeRoomSource (state.getProperty ("makeRoomSource", "").toString());

    restoreState (state);
    history.reset (parameters.copyState());
}

void KeltoProcessor::restoreState (const juce::ValueTree& state)
{
    auto copy = state.createCopy();
    stateEncoding::dropUnusableParameterEntries (copy);
    stateEncoding::dropRepeatedParameterEntries (copy);
    stateEncoding::keepMissingParameterEntries (copy, parameters.copyState());
    parameters.replaceState (copy);
    clearSoloFlags();
    notifyEditorOfNewState();
}

//==============================================================================
juce::File KeltoProcessor::presetsFolder() { return presetFiles::folder(); }

juce::Array<juce::File> KeltoProcessor::listPresets() { return presetFiles::list(); }

bool KeltoProcessor::savePreset (const juce::String& name)
{
    auto state = parameters.copyState();
    state.setProperty ("presetName", name, nullptr);
    state.setProperty ("version", "0.0.0", nullptr);

    if (!presetFiles::write (state, presetFiles::fileFor (name)))
        return false;

    const juce::ScopedLock sl (lock);
    presetName = name;
    return true;
}

bool KeltoProcessor::loadPreset (const juce::File& file)
{
    const auto state = presetFiles::read (file);
    if (!state.isValid())
        return false;

    {
        const juce::ScopedLock sl (lock);
        presetName = state.hasProperty ("presetName") ? state["presetName"].toString()
                                                      : presetFiles::nameFromFile (file);
    }
    restoreState (state);
    pushUndoStep();
    return true;
}

juce::String KeltoProcessor::getPresetName() const
{
    const juce::ScopedLock sl (lock);
    return presetName;
}

void KeltoProcessor::resetToDefault()
{
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    clearSoloFlags();
    selectedBand.store (-1);
    {
        const juce::ScopedLock sl (lock);
        presetName = "Default";
    }
    notifyEditorOfNewState();
    pushUndoStep();
}

void KeltoProcessor::switchAB()
{
    auto current = parameters.copyState();
    restoreState (inactiveSlot);
    inactiveSlot = current;
    slotB = !slotB;
    pushUndoStep();
}

void KeltoProcessor::copyToOtherSlot() { inactiveSlot = parameters.copyState(); }

void KeltoProcessor::pushUndoStep() { history.push (parameters.copyState()); }

void KeltoProcessor::undo()
{
    if (!history.canUndo())
        return;

    // The latest edit becomes a step of its own, so that redo can return to it.
    const auto current = parameters.copyState();
    if (history.differsFromCurrent (current))
        history.push (current);

    restoreState (history.stepBack());
}

void KeltoProcessor::redo()
{
    if (history.canRedo())
        restoreState (history.stepForward());
}

juce::String KeltoProcessor::getUserTrackName() const
{
    const juce::ScopedLock sl (lock);
    return userTrackName;
}

void KeltoProcessor::setTrackName (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    // Trimmed again after the cut, which may end on a space.
    userTrackName = name.trim().substring (0, 63).trimEnd();
}

juce::String KeltoProcessor::getTrackName() const
{
    const juce::ScopedLock sl (lock);
    if (userTrackName.isNotEmpty())
        return userTrackName;
    if (hostTrackName.isNotEmpty())
        return hostTrackName;
    return "Track " + juce::String (juce::jmax (getLinkSlot(), 0) + 1);
}

juce::uint32 KeltoProcessor::getTrackColour() const
{
    static constexpr juce::uint32 palette[] = { 0xffF2C14E, 0xff3FA7E0, 0xffD94040, 0xff1DB87A, 0xffA0A8B8, 0xffD4569A,
                                                0xff8B6CE0, 0xff4FD1C5, 0xffE0A040, 0xff6FA8DC, 0xffC94C8A, 0xff8FBC5A };
    {
        const juce::ScopedLock sl (lock);
        const juce::Colour colour (hostColour);
        if (hostColourGiven && !colour.isTransparent() && colour.getSaturation() >= 0.2f)
            return hostColour;
    }
    return palette[std::abs (juce::jmax (getLinkSlot(), 0)) % 12];
}

void KeltoProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const juce::ScopedLock sl (lock);
    if (properties.name.isNotEmpty())
        hostTrackName = properties.name;

    hostColourGiven = !properties.colour.isTransparent();
    if (hostColourGiven)
        hostColour = properties.colour.getARGB();
}

juce::String KeltoProcessor::getMakeRoomSource() const
{
    const juce::ScopedLock sl (lock);
    return makeRoomSourceName;
}

void KeltoProcessor::setMakeRoomSource (const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        if (name == makeRoomSourceName)
            return;
        makeRoomSourceName = name;
    }

    sourceLinked.store (name.isNotEmpty());
    sourceSlot.store (-1);
    rescanCountdown = 0; // the next tick resolves the slot
}
} // namespace kelto
