/*
 * Cuts the bands of an own track that compete with a source signal, using windowed FFT frames and
 * overlap-add. process feeds both signals into rings and runs analyseFrame at each hop boundary:
 * source and own bands are measured, updateCuts turns their levels into smoothed cuts, and those
 * go to the display and onto the own spectrum. The output rings are filled there and drained by
 * later pushSamples calls. allocate has to come first, then setup; until both have run, process
 * leaves the samples as they are. The display values cross threads through a sequence lock, while
 * the other state is plain.
 */
#include "MakeRoomAnalyzer.h"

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

// The window is clipped at both ends: band 0 with reach 2 looks at bands 0 to 2. Needs at least
// one band and a band index within range.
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
    // Capacities only grow. Asking for a lower rate but a longer delay keeps the larger FFT order
    // and enlarges the delay, and then the rings are assigned afresh.
    const int order = MakeRoomBands::orderFor (highestRate);
    maxExtraDelay = std::max (maxExtraDelay, 0);
    if (order <= capacityOrder && maxExtraDelay <= capacityExtraDelay)
        return;

    capacityOrder = std::max (order, capacityOrder);
    capacityExtraDelay = std::max (maxExtraDelay, capacityExtraDelay);
    fft.planUpTo (capacityOrder);
    bands.allocate (capacityOrder);

    const auto n = static_cast<std::size_t> (1 << capacityOrder);
    // Two hops of the largest FFT are n / 2 samples, the fixed part of the own-signal delay that
    // setup adds to extraDelay.
    const auto delayCapacity = static_cast<std::size_t> (capacityExtraDelay) + n / 2;
    for (int c = 0; c < kMaxChannels; ++c)
    {
        inputDelay[c].assign (delayCapacity, 0.0);
        analysisRing[c].assign (n, 0.0);
        outputRing[c].assign (n, 0.0);
        ownFrame[c].allocate (n);
        // n / 2 + 1 complex bins, stored as real and imaginary pairs, take n + 2 doubles.
        ownBins[c].allocate (n + 2);
    }
    sourceRing.assign (n, 0.0);
    window.assign (n, 0.0);
    binGain.assign (n / 2 + 1, 1.0);
    sourceFrame.allocate (n);
    sourceBins.allocate (n + 2);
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

    // Rebuilt only for a new rate; allocate sets sampleRate to 0 so that this branch runs after
    // the tables have grown.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        // Comes first: the sizes below are read from the layout it makes.
        bands.build (sampleRate);
        fftSize = bands.size();
        hop = fftSize / 4;
        // The FFT size is a power of two, so a bitwise and with mask wraps a ring index.
        mask = fftSize - 1;
        // The sine window is applied before the FFT and again in overlapAdd. Its square, summed
        // over four frames a quarter apart, is 2 at each sample, hence the factor 0.5 in
        // resynthesise.
        for (int k = 0; k < fftSize; ++k)
            window[static_cast<std::size_t> (k)] = std::sin (kPi * k / fftSize);

        framePeriod = hop / sampleRate;
        // Scales bin powers so that a sine of amplitude 1 sums to about 1, or 0 dB: windowed, its
        // positive-frequency bins add up to roughly N² / 8.
        powerScale = 8.0 / (static_cast<double> (fftSize) * fftSize);
        // At 48 kHz this is 1 − exp (−25 · 0.0107), about 0.23 of the way to the new power per
        // hop, whatever the FFT size makes of the hop length.
        ownSmoothing = 1.0 - std::exp (-kOwnSmoothingRate * framePeriod);
        sourceLoudness.prepare (framePeriod);
        ownLoudness.prepare (framePeriod);
        // Has to follow build, which zeroes the range weights; the stored limits are applied again
        // here.
        bands.setRange (lowHz, highHz);
    }
    numChannels = std::clamp (newNumChannels, 1, kMaxChannels);
    // The two hops match the two-frame look back in analyseSource. They also keep the delay longer
    // than a hop, which pushSamples relies on.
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
    // Position and hopCounter restart together, so each analysis finds position at a multiple of
    // the hop.
    position = delayPosition = hopCounter = 0;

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

    // Publishes a flat display. This makes reset a writer of the sequence lock, so it must not run
    // at the same time as process.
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
        // Stops at the hop boundary, so frames fall at the same samples however the caller splits
        // its blocks. With a hop of 512, hopCounter at 500 and 100 samples to go, 12 are pushed, a
        // frame is analysed, then the other 88 follow.
        const int run = std::min (numFrames - done, hop - hopCounter);
        pushSamples (frames + 2 * done, source != nullptr ? source + done : nullptr, run);
        done += run;
        hopCounter += run;
        if (hopCounter == hop)
        {
            hopCounter = 0;
            // The settings are read once per hop here, so a change takes effect at the next frame.
            analyseFrame (settings);
        }
    }
}

void MakeRoomAnalyzer::pushSamples (double* frames, const double* source, int numFrames) noexcept
{
    // numFrames never exceeds a hop, which is shorter than the own-signal delay: it wraps at most once.
    for (int c = 0; c < numChannels; ++c)
    {
        double* delay = inputDelay[c].data();
        double* analysis = analysisRing[c].data();
        double* output = outputRing[c].data();
        int p = position;
        int d = delayPosition;
        for (int i = 0; i < numFrames; ++i)
        {
            // The stride is 2 for mono as well: with one channel, the second value of each pair
            // stays as it came.
            double& sample = frames[2 * i + c];
            // Reading the delay slot before overwriting it gives a delay of exactly delayLength
            // samples. The input must also be stored before the output replaces it, since both use
            // the same buffer.
            analysis[p] = delay[d];
            delay[d] = sample;
            sample = output[p];
            // overlapAdd accumulates into this slot, so it has to be empty before the next frames
            // reach it.
            output[p] = 0.0;
            p = (p + 1) & mask;
            if (++d == delayLength)
                d = 0;
        }
    }

    // A null source still writes zeros; otherwise old source samples would stay in the ring and
    // keep driving the cuts.
    for (int i = 0; i < numFrames; ++i)
        sourceRing[static_cast<std::size_t> ((position + i) & mask)] = source != nullptr ? source[i] : 0.0;

    position = (position + numFrames) & mask;
    delayPosition += numFrames;
    if (delayPosition >= delayLength)
        delayPosition -= delayLength;
}

void MakeRoomAnalyzer::analyseFrame (const MakeRoomSettings& settings) noexcept
{
    // The two analyses share bandPower as scratch and leave their levels for updateCuts.
    // resynthesise comes after it, as it needs the new cuts along with the frames and bins
    // analyseOwn left behind.
    analyseSource();
    analyseOwn();
    updateCuts (settings);
    publishDisplay();
    resynthesise();
}

void MakeRoomAnalyzer::analyseSource() noexcept
{
    const int numBands = bands.numBands();
    windowRing (sourceRing.data(), sourceFrame.data());
    fft.forward (bands.order(), sourceFrame.data(), sourceBins.data());

    bandPower.fill (0.0);
    const double* z = sourceBins.data();
    for (int j = bands.firstBin(); j <= bands.lastBin(); ++j)
        addBinPower (j, (z[2 * j] * z[2 * j] + z[2 * j + 1] * z[2 * j + 1]) * powerScale, bandPower);

    // Steps to the oldest slot and overwrites it. Two frames back is then index + 3 modulo 5: with
    // newest at 0, the frames before it are 4 and 3.
    historyIndex = (historyIndex + 1) % kHistoryFrames;
    auto& newest = sourceHistory[static_cast<std::size_t> (historyIndex)];
    const auto& twoAgo =
        sourceHistory[static_cast<std::size_t> ((historyIndex + kHistoryFrames - 2) % kHistoryFrames)];
    const double heldFall = kHeldFallDbPerSecond * framePeriod;
    double loudness = kSilentDb;
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        newest[i] = powerDb (bandPower[i]);

        // Three levels come out of each band: the peak of the last five frames, that peak held
        // with a slow linear fall, and the plain level two frames ago. The first feeds the
        // loudness, the second sizes the cut, the third gates it.
        double recent = newest[i];
        for (const auto& frame : sourceHistory)
            recent = std::max (recent, frame[i]);
        sourceHeld[i] = std::max (sourceHeld[i] - heldFall, recent);
        sourceTwoAgo[i] = twoAgo[i];
        // Bands outside or on the edge of the range do not count, so strong bass below the low
        // limit cannot raise the loudness the bands are compared with.
        if (bands.range (b) > 0.5)
            loudness = std::max (loudness, recent + bands.weightDb (b));
    }
    sourceLoudness.update (loudness);
}

void MakeRoomAnalyzer::analyseOwn() noexcept
{
    const int numBands = bands.numBands();
    for (int c = 0; c < numChannels; ++c)
    {
        windowRing (analysisRing[c].data(), ownFrame[c].data());
        fft.forward (bands.order(), ownFrame[c].data(), ownBins[c].data());
    }

    // The mean power of the channels.
    bandPower.fill (0.0);
    // Dividing by the channel count makes the same signal in both channels measure as it would in
    // one.
    const double scale = powerScale / numChannels;
    for (int j = bands.firstBin(); j <= bands.lastBin(); ++j)
    {
        double power = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            const double* z = ownBins[c].data();
            power += z[2 * j] * z[2 * j] + z[2 * j + 1] * z[2 * j + 1];
        }
        addBinPower (j, power * scale, bandPower);
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        // Power is smoothed, not dB, and before spreading, so brief dips and peaks move ownSpread
        // less.
        ownPower[i] += (bandPower[i] - ownPower[i]) * ownSmoothing;
    }

    // The own track masks beyond its own bands: spread each band's power over its neighbours. Adding up
    // scaled rows rather than taking one long dot product per band keeps the sums independent, so they
    // vectorise.
    bandPower.fill (0.0);
    for (int k = 0; k < numBands; ++k)
    {
        const double* row = bands.spreadingFrom (k);
        const double power = ownPower[static_cast<std::size_t> (k)] + kPowerFloor;
        for (int b = 0; b < numBands; ++b)
            bandPower[static_cast<std::size_t> (b)] += row[b] * power;
    }

    double loudness = kSilentDb;
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        ownSpread[i] = powerDb (bandPower[i]);
        if (bands.range (b) > 0.5)
            loudness = std::max (loudness, ownSpread[i] + bands.weightDb (b));
    }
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
    // Relies on ownFrame still holding the windowed input after the forward FFT.
    if (!cutting)
    {
        // Unit gains everywhere: the inverse FFT would give back the windowed frame itself, so add that
        // (0.5 · w · (w · x)) and save the transform.
        for (int c = 0; c < numChannels; ++c)
            overlapAdd (outputRing[c].data(), ownFrame[c].data(), 0.5);
        return;
    }

    // Gains are interpolated between bands as linear factors, not in dB; a 6 dB cut is a factor of
    // about 0.501.
    for (int b = 0; b < bands.numBands(); ++b)
        bandGain[static_cast<std::size_t> (b)] = std::pow (10.0, -cuts[static_cast<std::size_t> (b)] / 20.0);
    for (int j = bands.firstBin(); j <= bands.lastBin(); ++j)
        binGain[static_cast<std::size_t> (j)] = interpolateBands (bandGain, bands.bin (j));

    for (int c = 0; c < numChannels; ++c)
    {
        double* z = ownBins[c].data();
        // Bin 0 and the bins above lastBin keep their value, so sound outside the band layout
        // passes uncut. Scaling both parts equally leaves the phase alone.
        for (int j = bands.firstBin(); j <= bands.lastBin(); ++j)
        {
            z[2 * j] *= binGain[static_cast<std::size_t> (j)];
            z[2 * j + 1] *= binGain[static_cast<std::size_t> (j)];
        }
        fft.inverse (bands.order(), z, resynthesis.data());
        // The inverse FFT is unnormalised, hence the division by fftSize on top of the window's
        // 0.5.
        overlapAdd (outputRing[c].data(), resynthesis.data(), 0.5 / fftSize);
    }
}

//==============================================================================
void MakeRoomAnalyzer::windowRing (const double* ring, double* frame) const noexcept
{
    // Oldest sample first: the one at the current position.
    const int firstPart = fftSize - position;
    const double* w = window.data();
    for (int k = 0; k < firstPart; ++k)
        frame[k] = ring[position + k] * w[k];
    for (int k = firstPart; k < fftSize; ++k)
        frame[k] = ring[k - firstPart] * w[k];
}

void MakeRoomAnalyzer::overlapAdd (double* ring, const double* frame, double scale) const noexcept
{
    // Each sample returns to the slot it was analysed from, which pushSamples reads one FFT length
    // after writing it. By then the four frames covering it have been added.
    const int firstPart = fftSize - position;
    const double* w = window.data();
    for (int k = 0; k < firstPart; ++k)
        ring[position + k] += scale * w[k] * frame[k];
    for (int k = firstPart; k < fftSize; ++k)
        ring[k - firstPart] += scale * w[k] * frame[k];
}

void MakeRoomAnalyzer::addBinPower (int bin, double power, BandValues& into) const noexcept
{
    // Shares a bin between the two nearest bands without losing power: 8 at fraction 0.25 adds 6
    // below and 2 above. In the last band both indices coincide and the fraction is 0.
    const auto& at = bands.bin (bin);
    const int next = std::min (at.band + 1, bands.numBands() - 1);
    into[static_cast<std::size_t> (at.band)] += power * (1.0 - at.fraction);
    into[static_cast<std::size_t> (next)] += power * at.fraction;
}

double MakeRoomAnalyzer::interpolateBands (const BandValues& values,
                                           const MakeRoomBands::Position& at) const noexcept
{
    const int next = std::min (at.band + 1, bands.numBands() - 1);
    return (1.0 - at.fraction) * values[static_cast<std::size_t> (at.band)] +
           at.fraction * values[static_cast<std::size_t> (next)];
}
} // namespace kelto::dsp
