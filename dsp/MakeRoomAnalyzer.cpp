#include "MakeRoomAnalyzer.h"
#include "ProcessorFeatures.h"
#include "SimdPair.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// Equal to powerDb (0), as 10 · log10 (1e-20) = −200, so cleared history and measured silence read
// alike.
constexpr double kSilentDb = -200.0;
constexpr double kPowerFloor = 1e-20;
constexpr double kActivityRangeDb = 36.0; // a source band this far below its loudness does not act
// At 48 kHz a hop lasts 512 / 48000 s, about 10.7 ms, so a held level falls 0.32 dB per hop.
constexpr double kHeldFallDbPerSecond = 30.0;
constexpr double kOwnSmoothingRate = 25.0; // per second
// Exponential release never quite reaches 0; below this a cut counts as none, which lets
// resynthesise skip the inverse FFT again.
constexpr double kSmallestCutDb = 0.001;

// The floor keeps the logarithm finite for zero power.
double powerDb (double power) noexcept
{
    return 10.0 * std::log10 (power + kPowerFloor);
}

// Expects x in 0 .. 1; outside that the cubic runs away (x = 2 gives −4), so targetCut clamps
// first.
double smoothStep (double x) noexcept
{
    return x * x * (3.0 - 2.0 * x);
}

/** A cut as the display shows it: 0 or negative, never −0. */
float displayedCut (double cutDb) noexcept
{
    return cutDb > 0.0 ? static_cast<float> (-cutDb) : 0.0f;
}

// The per-sample loops of a hop, compiled a second time for processors with 256-bit registers.
KELTO_DSP_INLINE void multiplyIntoLoop (double* __restrict out, const double* __restrict a, const double* __restrict b,
                                        int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = a[k] * b[k];
}
KELTO_DSP_TWICE (multiplyInto, void, (double* out, const double* a, const double* b, int n), (out, a, b, n))

KELTO_DSP_INLINE void addProductsLoop (double* __restrict ring, const double* __restrict a, const double* __restrict b,
                                       int n) noexcept
{
    for (int k = 0; k < n; ++k)
        ring[k] += a[k] * b[k];
}
KELTO_DSP_TWICE (addProducts, void, (double* ring, const double* a, const double* b, int n), (ring, a, b, n))

/** One unbroken run of a channel through the rings: the analysis ring takes the oldest sample of the delay,
    the delay takes the input, and the input becomes the output ring's sample, which is cleared for the next
    overlap-add. The channel's samples are every other one of frames. */
KELTO_DSP_INLINE void passThroughRingsLoop (double* __restrict frames, double* __restrict delay,
                                            double* __restrict analysis, double* __restrict output, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        analysis[i] = delay[i];
        delay[i] = frames[2 * i];
        frames[2 * i] = output[i];
        output[i] = 0.0;
    }
}
KELTO_DSP_TWICE (passThroughRings, void, (double* frames, double* delay, double* analysis, double* output, int n),
                 (frames, delay, analysis, output, n))

/** Each bin's power from one or two spectra (re, im pairs): (0 + |a|² (+ |b|²)) · scale, as the bins' sums
    have always been formed. */
KELTO_DSP_INLINE void binPowersLoop (double* __restrict out, const double* __restrict a, const double* __restrict b,
                                     double scale, int from, int to) noexcept
{
    if (b == nullptr)
    {
        for (int j = from; j < to; ++j)
            out[j] = (a[2 * j] * a[2 * j] + a[2 * j + 1] * a[2 * j + 1]) * scale;
        return;
    }
    for (int j = from; j < to; ++j)
    {
        double power = 0.0;
        power += a[2 * j] * a[2 * j] + a[2 * j + 1] * a[2 * j + 1];
        power += b[2 * j] * b[2 * j] + b[2 * j + 1] * b[2 * j + 1];
        out[j] = power * scale;
    }
}
KELTO_DSP_TWICE (binPowers, void, (double* out, const double* a, const double* b, double scale, int from, int to),
                 (out, a, b, scale, from, to))

KELTO_DSP_INLINE void addScaledRowLoop (double* __restrict into, const double* __restrict row, double scale,
                                        int n) noexcept
{
    for (int b = 0; b < n; ++b)
        into[b] += row[b] * scale;
}
KELTO_DSP_TWICE (addScaledRow, void, (double* into, const double* row, double scale, int n), (into, row, scale, n))

template <typename Values>
double largestAround (const Values& values, int band, int reach, int numBands) noexcept
{
    const int from = std::max (band - reach, 0);
    const int to = std::min (band + reach, numBands - 1);
    double largest = values[static_cast<std::size_t> (from)];
    for (int b = from + 1; b <= to; ++b)
        largest = std::max (largest, values[static_cast<std::size_t> (b)]);
    return largest;
}
} // namespace

//==============================================================================
void MakeRoomAnalyzer::allocate (double highestRate, int maxExtraDelay)
{
    const int order = MakeRoomBands::orderFor (highestRate);
    maxExtraDelay = std::max (maxExtraDelay, 0);
    if (order <= capacityOrder && maxExtraDelay <= capacityExtraDelay)
        return;

    capacityOrder = std::max (order, capacityOrder);
    capacityExtraDelay = std::max (maxExtraDelay, capacityExtraDelay);
    fft.planUpTo (capacityOrder);
    bands.allocate (capacityOrder);

    const auto n = static_cast<std::size_t> (1 << capacityOrder);
    const auto delayCapacity = static_cast<std::size_t> (capacityExtraDelay) + n / 2;
    for (int c = 0; c < kMaxChannels; ++c)
    {
        inputDelay[c].assign (delayCapacity, 0.0);
        analysisRing[c].assign (n, 0.0);
        outputRing[c].assign (n, 0.0);
        ownFrame[c].allocate (n);
        ownBins[c].allocate (n + 2);
    }
    sourceRing.assign (n, 0.0);
    window.assign (n, 0.0);
    halfWindow.assign (n, 0.0);
    inverseWindow.assign (n, 0.0);
    binGain.assign (n / 2 + 1, 1.0);
    sourceFrame.allocate (n);
    sourceBins.allocate (n + 2);
    binPower.allocate (n / 2 + 1);
    binShares.allocate (n + 2);
    resynthesis.allocate (n);

    sampleRate = 0.0; // the geometry must be laid out again for the new tables
}

bool MakeRoomAnalyzer::covers (double rate) const noexcept
{
    // setup does not refuse a rate beyond this: bands.build then caps the order at the allocated
    // one, so the FFT is shorter than orderFor asks for.
    return isAllocated() && MakeRoomBands::orderFor (rate) <= capacityOrder;
}

int MakeRoomAnalyzer::getLatencyCapacity() const noexcept
{
    if (!isAllocated())
        return 0;
    // The same sum as getLatency at full capacity: the FFT size, two hops (n / 2) and the extra
    // delay. Order 11 with no extra delay gives 2048 + 1024 = 3072 samples.
    const int n = 1 << capacityOrder;
    return n + n / 2 + capacityExtraDelay;
}

void MakeRoomAnalyzer::setup (double newSampleRate, int newNumChannels, int extraDelay) noexcept
{
    if (!isAllocated())
        return;

    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        bands.build (sampleRate);
        fftSize = bands.size();
        hop = fftSize / 4;
        mask = fftSize - 1;
        for (int k = 0; k < fftSize; ++k)
        {
            const auto at = static_cast<std::size_t> (k);
            window[at] = std::sin (kPi * k / fftSize);
            halfWindow[at] = 0.5 * window[at];
            inverseWindow[at] = 0.5 / fftSize * window[at];
        }
        silentPowerDb = powerDb (0.0);

        framePeriod = hop / sampleRate;
        powerScale = 8.0 / (static_cast<double> (fftSize) * fftSize);
        ownSmoothing = 1.0 - std::exp (-kOwnSmoothingRate * framePeriod);
        sourceLoudness.prepare (framePeriod);
        ownLoudness.prepare (framePeriod);
        bands.setRange (lowHz, highHz);
    }
    numChannels = std::clamp (newNumChannels, 1, kMaxChannels);
    delayLength = std::clamp (extraDelay, 0, capacityExtraDelay) + 2 * hop;
    reset();
}

void MakeRoomAnalyzer::setRange (double newLowHz, double newHighHz) noexcept
{
    // Kept even before the first setup, which applies them. Until then there are no bands, and
    // bands.setRange would index band count − 1.
    lowHz = newLowHz;
    highHz = newHighHz;
    if (sampleRate > 0.0)
        bands.setRange (lowHz, highHz);
}

void MakeRoomAnalyzer::reset() noexcept
{
    if (sampleRate <= 0.0)
        return;

    // Only the lengths in force are ever read; setup resets after changing them.
    for (int c = 0; c < kMaxChannels; ++c)
    {
        std::fill_n (inputDelay[c].begin(), delayLength, 0.0);
        std::fill_n (analysisRing[c].begin(), fftSize, 0.0);
        std::fill_n (outputRing[c].begin(), fftSize, 0.0);
    }
    std::fill_n (sourceRing.begin(), fftSize, 0.0);
    position = delayPosition = hopCounter = 0;
    ownStep = 0;
    sourceZeroRun = fftSize;

    for (auto& frame : sourceHistory)
        frame.fill (kSilentDb);
    sourceHeld.fill (kSilentDb);
    sourceTwoAgo.fill (kSilentDb);
    ownPower.fill (0.0);
    ownSpread.fill (kSilentDb);
    targetCuts.fill (0.0);
    cuts.fill (0.0);
    historyIndex = 0;
    cutting = false;
    sourceLoudness.reset();
    ownLoudness.reset();

    writeCutDisplay ({});
}

//==============================================================================
void MakeRoomAnalyzer::process (double* frames, const double* source, int numFrames,
                                const MakeRoomSettings& settings) noexcept
{
    if (sampleRate <= 0.0)
        return;

    for (int done = 0; done < numFrames;)
    {
        const int next = nextOwnStepAt();
        const int run = std::min (numFrames - done, next - hopCounter);
        pushSamples (frames + 2 * done, source != nullptr ? source + done : nullptr, run);
        done += run;
        hopCounter += run;
        if (hopCounter == hop)
        {
            analyseFrame (settings);
            hopCounter = 0;
        }
        else if (hopCounter == next)
        {
            takeOwnStep();
        }
    }
}

// The own signal runs at least two hops behind the source, so the whole of its next frame is known a hop
// before that frame is due: its transforms and band levels are worked out a step at a time over the hop
// before (a fifth, two fifths, and so on through it), so that no single block pays for all of them.
// Each step does the arithmetic it always did, on the same samples.
int MakeRoomAnalyzer::nextOwnStepAt() const noexcept
{
    return analysesAhead && ownStep < kOwnSteps ? (ownStep + 1) * hop / (kOwnSteps + 1) : hop;
}

void MakeRoomAnalyzer::takeOwnStep() noexcept
{
    if (ownStep < numChannels)
    {
        windowNextOwnFrame (ownStep);
        fft.forward (bands.order(), ownFrame[ownStep].data(), ownBins[ownStep].data());
    }
    else if (ownStep == kOwnSteps - 2)
    {
        followOwnPower();
    }
    else if (ownStep == kOwnSteps - 1)
    {
        spreadOwnPower();
    }
    ++ownStep;
}

void MakeRoomAnalyzer::windowNextOwnFrame (int channel) noexcept
{
    // The frame due at the hop's end: the newest fftSize − r samples of the analysis ring, then the r oldest
    // of the delay, which will reach the ring in the r samples still to come.
    const int r = hop - hopCounter;
    const double* w = window.data();
    double* frame = ownFrame[channel].data();
    const double* ring = analysisRing[channel].data();
    const double* delay = inputDelay[channel].data();

    const int fromRing = fftSize - r;
    const int ringStart = (position + r) & mask;
    const int ringFirst = std::min (fromRing, fftSize - ringStart);
    multiplyInto (frame, ring + ringStart, w, ringFirst);
    multiplyInto (frame + ringFirst, ring, w + ringFirst, fromRing - ringFirst);

    const int delayFirst = std::min (r, delayLength - delayPosition);
    multiplyInto (frame + fromRing, delay + delayPosition, w + fromRing, delayFirst);
    multiplyInto (frame + fromRing + delayFirst, delay, w + fromRing + delayFirst, r - delayFirst);
}

void MakeRoomAnalyzer::pushSamples (double* frames, const double* source, int numFrames) noexcept
{
    // numFrames never exceeds a hop, which is shorter than the own-signal delay: each ring wraps at most once,
    // so the block goes through in at most three unbroken runs.
    for (int c = 0; c < numChannels; ++c)
    {
        int p = position;
        int d = delayPosition;
        for (int done = 0; done < numFrames;)
        {
            const int run = std::min ({ numFrames - done, fftSize - p, delayLength - d });
            passThroughRings (frames + 2 * done + c, inputDelay[c].data() + d, analysisRing[c].data() + p,
                              outputRing[c].data() + p, run);
            done += run;
            p = (p + run) & mask;
            d = d + run == delayLength ? 0 : d + run;
        }
    }

    for (int done = 0; done < numFrames;)
    {
        const int at = (position + done) & mask;
        const int run = std::min (numFrames - done, fftSize - at);
        double* ring = sourceRing.data() + at;
        if (source != nullptr)
            std::copy (source + done, source + done + run, ring);
        else
            std::fill (ring, ring + run, 0.0);
        done += run;
    }
    noteSourceSilence (source, numFrames);

    position = (position + numFrames) & mask;
    delayPosition += numFrames;
    if (delayPosition >= delayLength)
        delayPosition -= delayLength;
}

void MakeRoomAnalyzer::noteSourceSilence (const double* source, int numFrames) noexcept
{
    // How many of the newest source samples are zero, up to a whole window: a window of zeros has no power
    // in any band, which the analysis then knows without a transform.
    int zeros = 0;
    while (zeros < numFrames && (source == nullptr || source[numFrames - 1 - zeros] == 0.0))
        ++zeros;
    sourceZeroRun = zeros == numFrames ? std::min (sourceZeroRun + numFrames, fftSize) : zeros;
}

void MakeRoomAnalyzer::analyseFrame (const MakeRoomSettings& settings) noexcept
{
    // Steps of the own analysis still to take (a block longer than a quarter hop can run past them) come
    // first; they touch nothing the source's analysis does.
    while (ownStep < kOwnSteps)
        takeOwnStep();
    ownStep = 0;

    analyseSource();
    followOwnLoudness();
    updateCuts (settings);
    publishDisplay();
    resynthesise();
}

void MakeRoomAnalyzer::analyseSource() noexcept
{
    const int numBands = bands.numBands();
    const bool silent = sourceZeroRun >= fftSize;
    if (!silent)
    {
        windowRing (sourceRing.data(), sourceFrame.data());
        fft.forward (bands.order(), sourceFrame.data(), sourceBins.data());

        binPowers (binPower.data(), sourceBins.data(), nullptr, powerScale, bands.firstBin(), bands.lastBin() + 1);
        bands.sumIntoBands (binPower.data(), bandPower.data(), binShares.data());
    }

    historyIndex = (historyIndex + 1) % kHistoryFrames;
    auto& newest = sourceHistory[static_cast<std::size_t> (historyIndex)];
    const auto& twoAgo =
        sourceHistory[static_cast<std::size_t> ((historyIndex + kHistoryFrames - 2) % kHistoryFrames)];
    const double heldFall = kHeldFallDbPerSecond * framePeriod;
    double loudness = kSilentDb;
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        newest[i] = silent ? silentPowerDb : powerDb (bandPower[i]);

        double recent = newest[i];
        for (const auto& frame : sourceHistory)
            recent = std::max (recent, frame[i]);
        sourceHeld[i] = std::max (sourceHeld[i] - heldFall, recent);
        sourceTwoAgo[i] = twoAgo[i];
        if (bands.range (b) > 0.5)
            loudness = std::max (loudness, recent + bands.weightDb (b));
    }
    sourceLoudness.update (loudness);
}

void MakeRoomAnalyzer::followOwnPower() noexcept
{
    // The mean power of the channels.
    const int numBands = bands.numBands();
    binPowers (binPower.data(), ownBins[0].data(), numChannels > 1 ? ownBins[1].data() : nullptr,
               powerScale / numChannels, bands.firstBin(), bands.lastBin() + 1);
    bands.sumIntoBands (binPower.data(), bandPower.data(), binShares.data());

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        ownPower[i] += (bandPower[i] - ownPower[i]) * ownSmoothing;
    }
}

void MakeRoomAnalyzer::spreadOwnPower() noexcept
{
    // The own track masks beyond its own bands: spread each band's power over its neighbours. Adding up
    // scaled rows rather than taking one long dot product per band keeps the sums independent, so they
    // vectorise.
    const int numBands = bands.numBands();
    bandPower.fill (0.0);
    for (int k = 0; k < numBands; ++k)
        addScaledRow (bandPower.data(), bands.spreadingFrom (k), ownPower[static_cast<std::size_t> (k)] + kPowerFloor,
                      numBands);
    for (int b = 0; b < numBands; ++b)
        ownSpread[static_cast<std::size_t> (b)] = powerDb (bandPower[static_cast<std::size_t> (b)]);
}

void MakeRoomAnalyzer::followOwnLoudness() noexcept
{
    // At the hop itself, as the range may have moved since the bands were worked out.
    double loudness = kSilentDb;
    for (int b = 0; b < bands.numBands(); ++b)
        if (bands.range (b) > 0.5)
            loudness = std::max (loudness, ownSpread[static_cast<std::size_t> (b)] + bands.weightDb (b));
    ownLoudness.update (loudness);
}

void MakeRoomAnalyzer::updateCuts (const MakeRoomSettings& settings) noexcept
{
    // One-pole coefficients for a step of one hop: a 10 ms attack at 48 kHz covers 1 − exp
    // (−1.07), about 66 % of the gap per hop. The lower bounds avoid dividing by zero at a time of
    // 0 ms.
    const double attack = 1.0 - std::exp (-framePeriod / std::max (settings.attackMs / 1000.0, 0.0001));
    const double release = 1.0 - std::exp (-framePeriod / std::max (settings.releaseMs / 1000.0, 0.001));

    cutting = false;
    for (int b = 0; b < bands.numBands(); ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        targetCuts[i] = targetCut (b, settings);
        double& cut = cuts[i];
        // A rising cut uses the attack and a falling one the release.
        cut += (targetCuts[i] - cut) * (targetCuts[i] > cut ? attack : release);
        if (cut < kSmallestCutDb)
            cut = 0.0;
        cutting = cutting || cut > 0.0;
    }
}

double MakeRoomAnalyzer::targetCut (int b, const MakeRoomSettings& settings) const noexcept
{
    // A range weight of 0 ends here, which is what keeps the outermost bands uncut.
    const double range = bands.range (b);
    if (settings.depthDb <= 0.0 || range == 0.0)
        return 0.0;

    // Gate: the source's level two frames ago, in line with the own signal, against its loudness.
    const int numBands = bands.numBands();
    // A quiet signal is compared with the tracker's floor rather than its own tiny level, so faint
    // noise does not count as active.
    const double sourceLoud = std::max (sourceLoudness.level(), sourceLoudness.floorDb());
    const double gate = largestAround (sourceTwoAgo, b, 1, numBands) + bands.weightDb (b);
    // 1 when the band is at the source's loudness, 0.5 at 18 dB below it, 0 at 36 dB below or
    // less.
    const double x = std::clamp ((gate - sourceLoud) / kActivityRangeDb + 1.0, 0.0, 1.0);
    const double activity = smoothStep (x);
    if (activity <= 0.0)
        return 0.0;

    // Size: less as the source outweighs the own track there, each against its own loudness.
    const double held = largestAround (sourceHeld, b, 2, numBands);
    const double ownLoud = std::max (ownLoudness.level(), ownLoudness.floorDb());
    // Neither band level carries the band weight, since the same weight on both would cancel. With
    // depth 6 and sensitivity 0, a source band 10 dB below its loudness and an own band 14 dB
    // below give 6 + 10 − 14 = 2 dB; an own band 5 dB below gives 11, limited to 6; one 20 dB
    // below gives −4, no cut.
    const double cut = settings.depthDb - (held - sourceLoud) +
                       (ownSpread[static_cast<std::size_t> (b)] - ownLoud) + settings.sensitivityDb;
    return cut > 0.0 ? std::min (cut, settings.depthDb) * activity * range : 0.0;
}

void MakeRoomAnalyzer::publishDisplay() noexcept
{
    CutDisplay display;
    for (int q = 0; q < kDisplayPoints; ++q)
        display.profile[static_cast<std::size_t> (q)] = displayedCut (interpolateBands (cuts, bands.displayPoint (q)));

    // Taken from the bands, because a narrow peak can fall between two display points.
    double deepest = 0.0;
    for (int b = 0; b < bands.numBands(); ++b)
        deepest = std::max (deepest, cuts[static_cast<std::size_t> (b)]);
    display.deepest = displayedCut (deepest);
    writeCutDisplay (display);
}

void MakeRoomAnalyzer::writeCutDisplay (const CutDisplay& display) noexcept
{
    // A plain load and store, not an atomic increment, so there may be just one writer at a time.
    const auto sequence = cutSequence.load (std::memory_order_relaxed);
    cutSequence.store (sequence + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the values: a reader that sees any new value also sees that
    // the sequence has moved.
    std::atomic_thread_fence (std::memory_order_release);

    for (std::size_t q = 0; q < display.profile.size(); ++q)
        cutProfile[q].store (display.profile[q], std::memory_order_relaxed);
    deepestCut.store (display.deepest, std::memory_order_relaxed);

    // Even again; the release store makes the values visible to a reader that loads this number.
    cutSequence.store (sequence + 2, std::memory_order_release);
}

bool MakeRoomAnalyzer::readCutDisplay (CutDisplay& display) const noexcept
{
    // A hop is published in well under a microsecond and hops are milliseconds apart, so a few
    // attempts find a quiet moment unless the writer was switched out in the middle of one.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto before = cutSequence.load (std::memory_order_acquire);
        for (std::size_t q = 0; q < display.profile.size(); ++q)
            display.profile[q] = cutProfile[q].load (std::memory_order_relaxed);
        display.deepest = deepestCut.load (std::memory_order_relaxed);

        // Keeps the value reads before the second look at the sequence. An odd or changed number
        // means a write overlapped the copy, so it is tried again.
        std::atomic_thread_fence (std::memory_order_acquire);
        if ((before & 1u) == 0 && cutSequence.load (std::memory_order_relaxed) == before)
            return true;
    }
    return false;
}

void MakeRoomAnalyzer::resynthesise() noexcept
{
    if (!cutting)
    {
        // Unit gains everywhere: the inverse FFT would give back the windowed frame itself, so add that
        // (0.5 · w · (w · x)) and save the transform.
        for (int c = 0; c < numChannels; ++c)
            overlapAdd (outputRing[c].data(), ownFrame[c].data(), halfWindow);
        return;
    }

    for (int b = 0; b < bands.numBands(); ++b)
        bandGain[static_cast<std::size_t> (b)] = std::pow (10.0, -cuts[static_cast<std::size_t> (b)] / 20.0);
    for (int j = bands.firstBin(); j <= bands.lastBin(); ++j)
        binGain[static_cast<std::size_t> (j)] = interpolateBands (bandGain, bands.bin (j));

    for (int c = 0; c < numChannels; ++c)
    {
        double* z = ownBins[c].data();
        for (int j = bands.firstBin(); j <= bands.lastBin(); ++j)
        {
            z[2 * j] *= binGain[static_cast<std::size_t> (j)];
            z[2 * j + 1] *= binGain[static_cast<std::size_t> (j)];
        }
        fft.inverse (bands.order(), z, resynthesis.data());
        overlapAdd (outputRing[c].data(), resynthesis.data(), inverseWindow);
    }
}

//==============================================================================
void MakeRoomAnalyzer::windowRing (const double* ring, double* frame) const noexcept
{
    // Oldest sample first: the one at the current position.
    const int firstPart = fftSize - position;
    const double* w = window.data();
    multiplyInto (frame, ring + position, w, firstPart);
    multiplyInto (frame + firstPart, ring, w + firstPart, fftSize - firstPart);
}

void MakeRoomAnalyzer::overlapAdd (double* ring, const double* frame, const std::vector<double>& scaledWindow) const noexcept
{
    // scaledWindow holds scale · w, so each sample adds (scale · w) · frame, as it always has.
    const int firstPart = fftSize - position;
    const double* w = scaledWindow.data();
    addProducts (ring + position, w, frame, firstPart);
    addProducts (ring, w + firstPart, frame + firstPart, fftSize - firstPart);
}

double MakeRoomAnalyzer::interpolateBands (const BandValues& values,
                                           const MakeRoomBands::Position& at) const noexcept
{
    const int next = std::min (at.band + 1, bands.numBands() - 1);
    return (1.0 - at.fraction) * values[static_cast<std::size_t> (at.band)] +
           at.fraction * values[static_cast<std::size_t> (next)];
}
} // namespace kelto::dsp
