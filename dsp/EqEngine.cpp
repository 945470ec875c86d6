#include "EqEngine.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
constexpr double kRedesignThresholdDb = 0.005;

// The halving sits here so that decodeMidSide needs only a sum and a difference: left 1.0 and
// right 0.5 become 0.75 and 0.25, which decode to 1.0 and 0.5.
void encodeMidSide (double* frames, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const double l = frames[2 * i];
        const double r = frames[2 * i + 1];
        frames[2 * i] = (l + r) / 2.0;
        frames[2 * i + 1] = (l - r) / 2.0;
    }
}

void decodeMidSide (double* frames, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const double m = frames[2 * i];
        const double s = frames[2 * i + 1];
        frames[2 * i] = m + s;
        frames[2 * i + 1] = m - s;
    }
}
} // namespace

//==============================================================================
void EqEngine::prepare (double newSampleRate, int newNumChannels, double highestRate, int maxExtraDelay)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);
    smoothingSteps = std::max (static_cast<int> (std::lround (sampleRate / 1280.0)), 4);
    meanResponseGrid = makeMeanResponseGrid (sampleRate);

    steadyChain = false;
    for (auto& band : bands)
    {
        band.main.dirty = true;
        band.quiet = false;
        band.solo.dirty = true;
        band.dynamics.prepare (sampleRate);
        band.logFrequency.jumpTo (logFrequencyOf (band.settings.frequency));
        band.gainDb.jumpTo (band.settings.gain);
        band.logQ.jumpTo (logQOf (band.settings.q));
    }
    output.prepare (sampleRate);
    autoGainDirty = true;

    std::fill (std::begin (wet), std::end (wet), 0.0);
    std::fill (std::begin (dry), std::end (dry), 0.0);
    std::fill (std::begin (sidechain), std::end (sidechain), 0.0);
    std::fill (std::begin (detectorScratch), std::end (detectorScratch), 0.0);
    makeRoom.prepare (sampleRate, numChannels, highestRate, maxExtraDelay);
    reset();
}

// Leaves settings and designs alone. A steady chain may continue afterwards, because its queued
// pointers refer to runtimes stored inside bands, which stay in place.
void EqEngine::reset()
{
    for (auto& band : bands)
    {
        band.main.clearState();
        band.dynamics.reset();
        band.solo.runtime.clearState();
    }
    output.resetMeters();
    midSide = false;
    resetMakeRoom();
}

// Compares the new settings with the stored ones and invalidates only what the difference touches.
// Frequency, gain and Q start glides that updateBand advances chunk by chunk; other changes set
// flags that the next chunk acts on.
void EqEngine::setBand (int index, const BandSettings& s)
{
    if (index < 0 || index >= kNumBands)
        return;

    BandState& band = bands[index];
    const BandSettings& old = band.settings;
    if (s == old)
        return;
    // Both flags have to fall: steadyChain makes a chunk skip all bands, and quiet makes it skip
    // the update of this one.
    band.quiet = false;
    steadyChain = false;

    const bool reshape = s.type != old.type || s.slope != old.slope;
    const bool frequencyChanged = s.frequency != old.frequency;
    const bool qChanged = s.q != old.q;

    if (frequencyChanged)
        band.logFrequency.glideTo (logFrequencyOf (s.frequency), smoothingSteps);
    if (s.gain != old.gain)
        band.gainDb.glideTo (s.gain, smoothingSteps);
    if (qChanged)
        band.logQ.glideTo (logQOf (s.q), smoothingSteps);

    // A type or slope has no value in between to glide through. The targets were set just above,
    // so jumping now lands on the new values; done earlier, it would land on the old ones.
    if (reshape)
    {
        band.main.dirty = true;
        jumpSmoothers (band);
    }
    // Gain is left out because the solo filter is designed from type, frequency, Q and slope only.
    if (reshape || frequencyChanged || qChanged)
    {
        band.dynamics.invalidateDetector();
        band.solo.dirty = true;
    }

    // A band switched on begins at its target values with cleared state instead of gliding from
    // whatever it last held. A band switched off still has wasActive set if a chunk has run it, so
    // the rebuilt list includes it once more and visitBands can retire it.
    if (s.active != old.active)
    {
        bandListStale = true;
        band.main.dirty = true;
        if (s.active)
        {
            jumpSmoothers (band);
            band.main.clearState();
            band.dynamics.restart();
        }
        else
        {
            band.dynamics.silenceGain();
        }
        autoGainDirty = true;
    }

    // updateBand checks for a moved dynamic gain only while the band is dynamic, so without the
    // dirty flag the cascade would keep the last dynamic gain in its design.
    if (old.dynamic && !s.dynamic)
    {
        band.dynamics.disable();
        band.main.dirty = true;
    }

    // The reference old points at this same object, so the store must come after every comparison
    // with it.
    band.settings = s;
}

void EqEngine::useExactDynamics (bool exact) noexcept
{
    for (auto& band : bands)
        band.dynamics.useExactArithmetic (exact);
}

// Output gain glides and the gain scale forces redesigns, while polarity and delta need no
// preparation: runChunk reads them from global on each chunk.
void EqEngine::setGlobal (const GlobalSettings& g)
{
    if (g.outGainDb != global.outGainDb)
        output.setOutputGainDb (g.outGainDb, smoothingSteps);

    // The scale multiplies every band's gain in redesignMainFilter, so quiet bands have to be
    // woken as well as marked dirty.
    if (g.gainScale != global.gainScale)
    {
        for (auto& band : bands)
        {
            band.main.dirty = true;
            band.quiet = false;
        }
        steadyChain = false;
        autoGainDirty = true;
    }

    if (g.autoGain != global.autoGain)
        autoGainDirty = true;

    global = g;
}

void EqEngine::setMakeRoom (const MakeRoomSettings& settings)
{
    makeRoom.setSettings (settings);
}

void EqEngine::resetMakeRoom() noexcept
{
    makeRoom.reset();
}

float EqEngine::getDisplayDynamicGainDb (int band) const noexcept
{
    return band >= 0 && band < kNumBands ? bands[band].dynamics.displayGainDb() : 0.0f;
}

float EqEngine::getDisplayOverThresholdDb (int band) const noexcept
{
    return band >= 0 && band < kNumBands ? bands[band].dynamics.displayOverDb()
                                         : static_cast<float> (BandDynamics::kDisplayOverFloorDb);
}

// An index out of range gets a shared default object, so the returned reference is valid for any
// argument.
const BiquadCascade& EqEngine::getBandCascade (int band) const noexcept
{
    static const BiquadCascade none;
    return band >= 0 && band < kNumBands ? bands[band].main.cascade : none;
}

// The section is checked against the capacity, not the band's present count, so a runtime at or
// past the count can be returned although it takes no part in the filtering.
const SectionRuntime& EqEngine::getBandSectionRuntime (int band, int section) const noexcept
{
    static const SectionRuntime none;
    if (band < 0 || band >= kNumBands || section < 0 || section >= BiquadCascade::kMaxSections)
        return none;
    return bands[band].main.runtimes[section];
}

//==============================================================================
void EqEngine::process (float* const* channels, int hostChannels, int numSamples,
                        const float* const* sidechainIn, int numSidechainChannels,
                        const float* makeRoomSource, float* postMonoOut) noexcept
{
    if (channels == nullptr || hostChannels <= 0 || numSamples <= 0)
        return;

    const int n = std::min (hostChannels, numChannels);
    if (onlyScales() && !autoGainDirty && output.isGainSteady())
    {
        scaleBlock (channels, n, numSamples, postMonoOut);
        return;
    }

    for (int offset = 0; offset < numSamples;)
    {
        if (onlyFilters())
        {
            // Whole runs of chunks at once while nothing moves: the same arithmetic on every frame, without
            // each chunk's own start and end.
            const int numFrames = std::min (kSteadyFrames, numSamples - offset);
            filterSteadily (channels, n, offset, numFrames, postMonoOut != nullptr ? postMonoOut + offset : nullptr);
            offset += numFrames;
            continue;
        }

        const int numFrames = std::min (kChunkSize, numSamples - offset);
        if (onlyScales())
        {
            scaleChunk (channels, n, offset, numFrames, postMonoOut != nullptr ? postMonoOut + offset : nullptr);
            offset += numFrames;
            continue;
        }

        loadChunk (channels, n, offset, numFrames);
        chunkSidechain = {sidechainIn, numSidechainChannels, offset, false};

        const double gain =
            runChunk (numFrames, makeRoomSource != nullptr ? makeRoomSource + offset : nullptr,
                      postMonoOut != nullptr ? postMonoOut + offset : nullptr);
        writeChunk (channels, n, offset, numFrames, gain);
        offset += numFrames;
    }
}

bool EqEngine::onlyFilters() const noexcept
{
    // Every band only filters both channels and nothing moves (the queue of the last chunk stands), and
    // nothing after the chain needs a chunk of its own.
    return steadyRunsAllowed && steadyChain && !soloChunk && !global.delta && !makeRoom.isActive() && !autoGainDirty
           && output.isGainSteady();
}

void EqEngine::filterSteadily (float* const* channels, int hostChannels, int offset, int numFrames,
                               float* monoTap) noexcept
{
    // A mono host block feeds both channels of a stereo engine.
    const float* second = numChannels > 1 ? channels[std::min (1, hostChannels - 1)] + offset : nullptr;
    hostKernels->loadFrames (channels[0] + offset, second, steadyWet, steadyDry, numFrames);
    kernels->applyStereo (queuedSections, steadyQueueLength, steadyWet, numFrames);

    const double gain = output.chunkGain();
    if (monoTap != nullptr)
        hostKernels->tapFrames (steadyWet, numChannels > 1, gain, monoTap, numFrames);

    // Out chunk by chunk, as the chunks would have gone, for the meters.
    const double signedGain = global.invertPolarity ? -gain : gain;
    float* right = hostChannels > 1 ? channels[1] + offset : nullptr;
    for (int start = 0; start < numFrames; start += kChunkSize)
    {
        const int frames = std::min (kChunkSize, numFrames - start);
        alignas (16) double outMax[2];
        alignas (16) double inMax[2];
        hostKernels->storeFrames (steadyWet + 2 * start, steadyDry + 2 * start, signedGain, channels[0] + offset + start,
                                  right != nullptr ? right + start : nullptr, frames, outMax, inMax);
        for (int c = 0; c < hostChannels; ++c)
            output.updateMeters (c, outMax[c], inMax[c], frames);
    }
}

bool EqEngine::onlyScales() const noexcept
{
    // No band to visit (none active, none switched off in the last chunk), no Make Room and no delta: a chunk
    // comes out as it went in, times the output gain.
    return numBandsToVisit == 0 && !bandListStale && !makeRoom.isActive() && !global.delta;
}

void EqEngine::scaleChunk (float* const* channels, int hostChannels, int offset, int numFrames,
                           float* monoTap) noexcept
{
    if (autoGainDirty)
        updateAutoGain();
    output.advanceOutputGain();
    const double gain = output.chunkGain();

    float* left = channels[0] + offset;
    float* right = hostChannels > 1 ? channels[1] + offset : nullptr;
    // As the frames would have been: a mono host block feeds both channels of a stereo engine.
    if (monoTap != nullptr)
        hostKernels->tapHost (left, numChannels > 1 ? (right != nullptr ? right : left) : nullptr, gain, monoTap,
                              numFrames);

    const double signedGain = global.invertPolarity ? -gain : gain;
    alignas (16) double inMax[2];
    hostKernels->scaleInPlace (left, right, signedGain, numFrames, inMax);

    // Rounding keeps the order of magnitudes, so the largest output is the largest input scaled.
    for (int c = 0; c < hostChannels; ++c)
        output.updateMeters (c, inMax[c] * std::abs (signedGain), inMax[c], numFrames);
}

void EqEngine::scaleBlock (float* const* channels, int hostChannels, int numSamples, float* monoTap) noexcept
{
    // As chunk after chunk would: the gain is the same in each, the meters follow each chunk's peak.
    const double gain = output.chunkGain();
    const double signedGain = global.invertPolarity ? -gain : gain;
    for (int offset = 0; offset < numSamples; offset += kChunksAtOnce * kChunkSize)
    {
        const int numFrames = std::min (kChunksAtOnce * kChunkSize, numSamples - offset);
        float* left = channels[0] + offset;
        float* right = hostChannels > 1 ? channels[1] + offset : nullptr;
        if (monoTap != nullptr)
            hostKernels->tapHost (left, numChannels > 1 ? (right != nullptr ? right : left) : nullptr, gain,
                                  monoTap + offset, numFrames);

        double maxima[2][kChunksAtOnce];
        hostKernels->scaleChunks (left, right, signedGain, numFrames, kChunkSize, maxima[0], maxima[1]);
        for (int c = 0; c < hostChannels; ++c)
            output.updateMetersOverChunks (c, maxima[c], signedGain, numFrames, kChunkSize);
    }
}

void EqEngine::loadChunk (float* const* channels, int hostChannels, int offset, int numFrames) noexcept
{
    // A mono host block feeds both channels of a stereo engine.
    const float* right = numChannels > 1 ? channels[std::min (1, hostChannels - 1)] + offset : nullptr;
    hostKernels->loadFrames (channels[0] + offset, right, wet, dry, numFrames);
    if (numFrames < kChunkSize)
    {
        std::fill (wet + 2 * numFrames, wet + 2 * kChunkSize, 0.0);
        std::fill (dry + 2 * numFrames, dry + 2 * kChunkSize, 0.0);
    }
}

// Converts at most once per chunk, however many bands and Make Room ask, and returns silence when
// there is no sidechain.
const double* EqEngine::sidechainFrames (int numFrames) noexcept
{
    if (chunkSidechain.loaded)
        return sidechain;

    chunkSidechain.loaded = true;
    // Clearing first covers every case in which the loop writes less than the whole buffer: no
    // source, a null channel, a short chunk or a mono engine's second lane.
    std::fill (std::begin (sidechain), std::end (sidechain), 0.0);
    if (chunkSidechain.channels == nullptr || chunkSidechain.numChannels <= 0)
        return sidechain;

    for (int c = 0; c < numChannels; ++c)
    {
        // A mono sidechain feeds both lanes of a stereo engine, since the index stops at its last
        // channel.
        const float* source = chunkSidechain.channels[std::min (c, chunkSidechain.numChannels - 1)];
        if (source == nullptr)
            continue;
        for (int i = 0; i < numFrames; ++i)
            sidechain[2 * i + c] = source[chunkSidechain.offset + i];
    }
    return sidechain;
}

// Index order is also the order in which the bands filter the signal, so the list must keep it.
void EqEngine::listBandsToVisit() noexcept
{
    numBandsToVisit = 0;
    for (int index = 0; index < kNumBands; ++index)
        if (bands[index].settings.active || bands[index].wasActive)
            bandsToVisit[numBandsToVisit++] = index;
    bandListStale = false;
}

double EqEngine::runChunk (int numFrames, const float* makeRoomSource, float* monoTap) noexcept
{
    midSide = false;
    if (steadyChain)
        numQueuedSections = steadyQueueLength; // still in queuedSections, as the last chunk left them
    else
        visitBands (numFrames);
    flushQueuedSections (numFrames);
    toLeftRight();

    if (autoGainDirty)
        updateAutoGain();
    output.advanceOutputGain();
    const double gain = output.chunkGain();

    if (monoTap != nullptr)
        writeMonoTap (monoTap, numFrames, gain);
    applyMakeRoom (numFrames, makeRoomSource);
    if (soloChunk)
        soloMix.replace (bands, kNumBands, dry, wet, numFrames, numChannels, sampleRate, *kernels);
    if (global.delta)
        subtractDry (numFrames);
    return global.invertPolarity ? -gain : gain;
}

void EqEngine::measureDetectorsInPairs (int numFrames) noexcept
{
    // Detectors that run both channels through one section on the same source are measured two at a time
    // in one pass over the chunk; the band loop then only follows their peaks.
    BandState* waiting[2] = { nullptr, nullptr }; // by source: the chunk's input, the sidechain
    SectionRuntime* waitingDetector[2] = { nullptr, nullptr };
    for (int visit = 0; visit < numBandsToVisit; ++visit)
    {
        BandState& band = bands[bandsToVisit[visit]];
        const BandSettings& s = band.settings;
        if (!s.active || !s.dynamic || band.quiet)
            continue;
        // A null result leaves the band unmeasured, and updateBand then runs its detector by
        // itself.
        SectionRuntime* detector = band.dynamics.stereoDetector (s);
        if (detector == nullptr)
            continue;

        const int source = s.externalSidechain ? 1 : 0;
        // With three such bands on one source, the first two are measured together and the third
        // stays waiting. Its peakMeasured remains false, so updateBand measures it alone.
        if (waiting[source] == nullptr)
        {
            waiting[source] = &band;
            waitingDetector[source] = detector;
            continue;
        }

        double peaks[2];
        kernels->stereoPeakThroughPair (*waitingDetector[source], *detector,
                                        source == 1 ? sidechainFrames (numFrames) : dry, numFrames, peaks);
        waiting[source]->measuredPeak = peaks[0];
        waiting[source]->peakMeasured = true;
        band.measuredPeak = peaks[1];
        band.peakMeasured = true;
        waiting[source] = nullptr;
    }
}

void EqEngine::visitBands (int numFrames) noexcept
{
    if (bandListStale)
        listBandsToVisit();
    measureDetectorsInPairs (numFrames);

    bool solo = false;
    bool steady = true;
    for (int visit = 0; visit < numBandsToVisit; ++visit)
    {
        BandState& band = bands[bandsToVisit[visit]];
        const BandSettings& s = band.settings;
        if (!s.active)
        {
            // Switched off since the last chunk: this is the last time the band is looked at.
            band.wasActive = false;
            band.quiet = false;
            autoGainDirty = true;
            bandListStale = true;
            steady = false;
            continue;
        }
        solo = solo || s.solo;
        if (!band.quiet)
            updateBand (band, numFrames);
        steady = steady && band.quiet;

        const int count = band.main.cascade.count;
        if (count == 0)
            continue;
        if (s.channel == static_cast<std::uint8_t> (ChannelMode::stereo) && !midSide)
        {
            for (int j = 0; j < count; ++j)
                queuedSections[numQueuedSections++] = &band.main.runtimes[j];
            continue;
        }
        steady = false;
        placeBand (band.main, channelModeOf (s.channel), numFrames);
    }
    soloChunk = solo;

    // Every band only filters both channels and nothing about it moves: until a setting changes, the
    // next chunks queue the same sections, so they need not look at the bands.
    steadyChain = steady && !solo;
    steadyQueueLength = numQueuedSections;
}

void EqEngine::writeChunk (float* const* channels, int hostChannels, int offset, int numFrames,
                           double gain) noexcept
{
    alignas (16) double outMax[2];
    alignas (16) double inMax[2];
    float* right = hostChannels > 1 ? channels[1] + offset : nullptr;
    hostKernels->storeFrames (wet, dry, gain, channels[0] + offset, right, numFrames, outMax, inMax);
    for (int c = 0; c < hostChannels; ++c)
        output.updateMeters (c, outMax[c], inMax[c], numFrames);
}

//==============================================================================
void EqEngine::updateBand (BandState& band, int numFrames) noexcept
{
    const BandSettings& s = band.settings;
    // Read before the flag is set, so the first chunk after switching on gets a full update.
    const bool wasActive = band.wasActive;
    band.wasActive = true;

    // Kept out of the condition below, whose short circuit would skip a smoothing step whenever
    // the filter is dirty.
    const bool smoothersMoved = advanceSmoothers (band);
    const bool fullUpdate = band.main.dirty || !wasActive || smoothersMoved;

    // A measured peak is good for one chunk, so the flag is cleared as soon as the peak has been
    // followed.
    if (s.dynamic && band.peakMeasured)
    {
        band.dynamics.follow (s, band.measuredPeak, numFrames);
        band.peakMeasured = false;
    }
    else if (s.dynamic)
    {
        const double* source = s.externalSidechain ? sidechainFrames (numFrames) : dry;
        band.dynamics.run (s, source, numFrames, numChannels, detectorScratch, *kernels);
    }

    // The comparison is with the gain last designed, not with the last chunk's, so slow drift adds
    // up: at 0.002 dB per chunk the third chunk reaches 0.006 dB and triggers a redesign.
    const bool dynamicGainMoved =
        s.dynamic &&
        std::abs (band.dynamics.gainDb() - band.main.designedDynamicGainDb) > kRedesignThresholdDb;
    if (fullUpdate || dynamicGainMoved)
        redesignMainFilter (band, numFrames, fullUpdate);

    // From here on the band needs no attention until a setting changes.
    band.quiet =
        !s.dynamic && !band.logFrequency.isMoving() && !band.gainDb.isMoving() && !band.logQ.isMoving();
}

bool EqEngine::advanceSmoothers (BandState& band) noexcept
{
    // All three step every chunk, so none of them may be skipped once another has moved.
    const bool frequencyMoved = band.logFrequency.advance();
    const bool gainMoved = band.gainDb.advance();
    const bool qMoved = band.logQ.advance();
    return frequencyMoved || gainMoved || qMoved;
}

// Designs the cascade from the smoothed settings and hands it to both lanes, whichever of them
// placeBand will use.
void EqEngine::redesignMainFilter (BandState& band, int numFrames, bool fullUpdate) noexcept
{
    const BandSettings& s = band.settings;
    // The scale applies to the static gain only: 6 dB at scale 0.5 with a dynamic gain of −2 dB
    // designs a filter of 1 dB.
    const double staticGain = global.gainScale * band.gainDb.current;
    const double dynamicGain = band.dynamics.gainDb();

    // When only the dynamic gain moves, frequency and Q are unchanged and both exponentials are
    // skipped.
    if (band.logFrequency.current != band.designLogFrequency)
    {
        band.designLogFrequency = band.logFrequency.current;
        band.designFrequency = std::exp2 (band.logFrequency.current);
    }
    if (band.logQ.current != band.designLogQ)
    {
        band.designLogQ = band.logQ.current;
        band.designQ = std::exp2 (band.logQ.current);
    }

    FilterSpec spec;
    spec.type = static_cast<FilterType> (s.type);
    spec.frequency = band.designFrequency;
    spec.gain = staticGain + dynamicGain;
    spec.q = band.designQ;
    spec.slope = s.slope;
    const BiquadCascade cascade = designBandFilter (spec, sampleRate);

    // Same section count: glide there within this chunk, keeping the state. Otherwise the old state belongs
    // to different sections, so the band starts from silence.
    const bool sameCount = cascade.count == band.main.cascade.count;
    for (int j = 0; j < cascade.count; ++j)
    {
        SectionRuntime& runtime = band.main.runtimes[j];
        const Biquad& section = cascade.sections[static_cast<std::size_t> (j)];
        for (int lane = 0; lane < 2; ++lane)
        {
            if (sameCount)
                runtime.rampTo (lane, section, numFrames);
            else
                runtime.restart (lane, section);
        }
    }
    // Stored only now, because the count comparison above needs the previous cascade.
    band.main.cascade = cascade;
    band.main.designedDynamicGainDb = dynamicGain;
    band.main.dirty = false;

    // Auto gain follows the static gain alone, so a redesign caused by dynamics leaves it as it
    // is. The response itself is worked out later, when updateAutoGain asks for it.
    if (fullUpdate)
    {
        spec.gain = staticGain;
        band.meanResponseSpec = spec;
        band.meanResponseStale = true;
        autoGainDirty = true;
    }
}

// Brings wet into the layout the mode needs and filters one lane, or queues both. In a mono engine
// left and mid mean the only channel, while right and side have nothing to act on. Neighbouring
// mid and side bands share one conversion, since toMidSide returns at once when wet is already
// encoded.
void EqEngine::placeBand (BandFilter& filter, ChannelMode mode, int numFrames) noexcept
{
    const bool stereo = numChannels > 1;
    switch (mode)
    {
    case ChannelMode::left:
        if (!stereo)
        {
            queueBothChannels (filter);
            break;
        }
        toLeftRight();
        filterLane (filter, 0, numFrames);
        break;
    case ChannelMode::right:
        if (stereo)
        {
            toLeftRight();
            filterLane (filter, 1, numFrames);
        }
        break;
    case ChannelMode::mid:
        if (!stereo)
        {
            queueBothChannels (filter);
            break;
        }
        toMidSide (numFrames);
        filterLane (filter, 0, numFrames);
        break;
    case ChannelMode::side:
        if (stereo)
        {
            toMidSide (numFrames);
            filterLane (filter, 1, numFrames);
        }
        break;
    case ChannelMode::stereo:
        toLeftRight();
        queueBothChannels (filter);
        break;
    }
}

// Each band is queued at most once per chunk, which keeps the index within the array's room for
// all bands at full section count.
void EqEngine::queueBothChannels (BandFilter& filter) noexcept
{
    for (int j = 0; j < filter.cascade.count; ++j)
        queuedSections[numQueuedSections++] = &filter.runtimes[j];
}

void EqEngine::flushQueuedSections (int numFrames) noexcept
{
    if (numQueuedSections == 0)
        return;
    kernels->applyStereo (queuedSections, numQueuedSections, wet, numFrames);
    // Only the count is reset. The pointers stay in the array, where a steady chunk picks them up
    // again.
    numQueuedSections = 0;
}

// Earlier bands may still be queued, so they run first to keep the band order. The caller must
// already have put wet into the layout that lane refers to.
void EqEngine::filterLane (BandFilter& filter, int lane, int numFrames) noexcept
{
    flushQueuedSections (numFrames);
    SectionRuntime* sections[BiquadCascade::kMaxSections];
    for (int j = 0; j < filter.cascade.count; ++j)
        sections[j] = &filter.runtimes[j];
    kernels->applyLane (sections, filter.cascade.count, lane, wet, numFrames);
}

void EqEngine::toLeftRight() noexcept
{
    if (!midSide)
        return;
    decodeMidSide (wet, kChunkSize);
    midSide = false;
}

void EqEngine::toMidSide (int numFrames) noexcept
{
    if (midSide)
        return;
    // Bands queued so far act on left and right, so they run before the encoding.
    flushQueuedSections (numFrames);
    encodeMidSide (wet, kChunkSize);
    midSide = true;
}

//==============================================================================
void EqEngine::updateAutoGain() noexcept
{
    double sum = 0.0;
    if (global.autoGain)
        for (auto& band : bands)
            if (band.settings.active)
                sum += meanResponseOf (band);

    output.setAutoGainFromMeanResponse (sum, global.autoGain);
    autoGainDirty = false;
}

// The cached value stays until a full update marks it stale, so moving one band redesigns one
// response while the others are only added up.
double EqEngine::meanResponseOf (BandState& band) noexcept
{
    if (band.meanResponseStale)
    {
        band.meanResponseDb =
            meanResponseDb (designBandFilter (band.meanResponseSpec, sampleRate), meanResponseGrid);
        band.meanResponseStale = false;
    }
    return band.meanResponseDb;
}

void EqEngine::writeMonoTap (float* tap, int numFrames, double gain) const noexcept
{
    hostKernels->tapFrames (wet, numChannels > 1, gain, tap, numFrames);
}

void EqEngine::applyMakeRoom (int numFrames, const float* makeRoomSource) noexcept
{
    // After the band chain and the mono tap, before solo, delta and the final gain: solo and delta then
    // work on the dry signal delayed like the wet one.
    if (!makeRoom.isActive())
        return;
    makeRoom.process (wet, dry, makeRoomSourceFrames (numFrames, makeRoomSource), numFrames);
}

// Returns null when the selected source is absent; a missing link does not fall back to the
// sidechain.
const double* EqEngine::makeRoomSourceFrames (int numFrames, const float* linkedSource) noexcept
{
    if (makeRoom.getSettings().useLinkSource)
    {
        if (linkedSource == nullptr)
            return nullptr;
        std::copy (linkedSource, linkedSource + numFrames, sourceFrames);
        return sourceFrames;
    }

    // Without this test sidechainFrames would return silence, and a missing sidechain could not be
    // told from a quiet one.
    if (chunkSidechain.channels == nullptr || chunkSidechain.numChannels <= 0)
        return nullptr;

    // A stereo engine hears the mean of the sidechain's first two channels (or its one channel twice).
    const double* frames = sidechainFrames (numFrames);
    for (int i = 0; i < numFrames; ++i)
        sourceFrames[i] = numChannels > 1 ? (frames[2 * i] + frames[2 * i + 1]) / 2.0 : frames[2 * i];
    return sourceFrames;
}

// Leaves what the processing changed. This happens before the output gain, which therefore scales
// the difference and not the two signals separately.
void EqEngine::subtractDry (int numFrames) noexcept
{
    for (int i = 0; i < 2 * numFrames; ++i)
        wet[i] -= dry[i];
}

//==============================================================================
double EqEngine::logFrequencyOf (double frequency) const noexcept
{
    // Glides work in octaves, where the midpoint between 1000 Hz and 4000 Hz is 2000 Hz. The clamp
    // comes first so that the logarithm gets a usable frequency.
    return std::log2 (clampBandFrequency (frequency, sampleRate));
}

double EqEngine::logQOf (double q) noexcept
{
    // The lower limit keeps the logarithm finite: a Q of 0 is treated as 0.025.
    return std::log2 (std::clamp (q, 0.025, 40.0));
}

// Ends all three glides at their targets, so new targets have to be set before this call.
void EqEngine::jumpSmoothers (BandState& band) const noexcept
{
    band.logFrequency.jumpToTarget();
    band.gainDb.jumpToTarget();
    band.logQ.jumpToTarget();
}
} // namespace kelto::dsp
