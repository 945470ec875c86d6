/*
 * Follows the level of one band chunk by chunk and turns its excess over a threshold into a gain
 * in dB. A chunk takes one of two routes: run designs the detector if due, measures the peak and
 * hands it to follow, or the caller measures through stereoDetector and calls follow itself.
 * Envelope, running average and filter state carry over between chunks, so chunks must come in
 * order and go through follow once each. The display values are independent relaxed atomics,
 * written beside that state and not read back here.
 */
#include "BandDynamics.h"

#include "ChannelMode.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
double stereoPeak (const double* frames, int numFrames) noexcept
{
    double peak = 0.0;
    for (int i = 0; i < 2 * numFrames; ++i)
        peak = std::max (peak, std::abs (frames[i]));
    return peak;
}

double lanePeak (const double* frames, int lane, int numFrames) noexcept
{
    double peak = 0.0;
    for (int i = 0; i < numFrames; ++i)
        peak = std::max (peak, std::abs (frames[2 * i + lane]));
    return peak;
}

/** The single detector channel of a band placed on one channel or on mid or side. */
double detectorSample (ChannelMode mode, const double* frame, bool stereo) noexcept
{
    // With left 0.8 and right 0.4, mid measures 0.6 and side 0.2. On mono input right and mid fall
    // back to the only channel, while side is zero because there is no difference to measure.
    const double left = frame[0];
    const double right = frame[1];
    switch (mode)
    {
    case ChannelMode::right:
        return stereo ? right : left;
    case ChannelMode::mid:
        return stereo ? (left + right) / 2.0 : left;
    case ChannelMode::side:
        return stereo ? (left - right) / 2.0 : 0.0;
    case ChannelMode::stereo:
    case ChannelMode::left:
    default:
        return left;
    }
}
} // namespace

void BandDynamics::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The detector's coefficients and the remembered decays depend on the sample rate, but the
    // memos are keyed by chunk length and time only. They must be dropped here, or a new rate
    // would keep using old values; a length of -1 matches no chunk.
    detectorDirty = true;
    attackDecay = {};
    releaseDecay = {};
    averageWeightFrames = -1;
}

void BandDynamics::reset() noexcept
{
    restart();
    displayGain.store (0.0f, std::memory_order_relaxed);
    displayOver.store (static_cast<float> (kDisplayOverFloorDb), std::memory_order_relaxed);
}

void BandDynamics::restart() noexcept
{
    envelopeDb = kSilentDb;
    autoThresholdAvgDb = kSilentDb;
    dynamicGainDb = 0.0;
    detectorRuntime.clearState();
}

void BandDynamics::silenceGain() noexcept
{
    // Envelope, average and detector state stay as they are; only restart puts those back to
    // silence.
    dynamicGainDb = 0.0;
    displayGain.store (0.0f, std::memory_order_relaxed);
}

void BandDynamics::disable() noexcept
{
    silenceGain();
    displayOver.store (static_cast<float> (kDisplayOverFloorDb), std::memory_order_relaxed);
}

double BandDynamics::run (const BandSettings& settings, const double* sourceFrames, int numFrames,
                          int numChannels, double* scratchFrames, const ChunkKernels& kernels) noexcept
{
    designDetectorIfNeeded (settings);
    const double peak = measurePeak (settings, sourceFrames, numFrames, numChannels, scratchFrames, kernels);
    return follow (settings, peak, numFrames);
}

SectionRuntime* BandDynamics::stereoDetector (const BandSettings& settings) noexcept
{
    // A channel value beyond side counts as stereo, as in measurePeak. The two tests must agree,
    // or a band would be measured differently depending on the route it takes.
    const bool stereo = settings.channel == static_cast<std::uint8_t> (ChannelMode::stereo) ||
                        settings.channel > static_cast<std::uint8_t> (ChannelMode::side);
    if (!stereo)
        return nullptr;
    designDetectorIfNeeded (settings);
    return detector.count > 0 ? &detectorRuntime : nullptr;
}

double BandDynamics::follow (const BandSettings& settings, double peak, int numFrames) noexcept
{
    // The level and the gain take a logarithm and a tanh every chunk, a good part of what a dynamic band
    // costs beyond its filters; the fast ones differ from the library's only in the last bits.
    const double floored = std::max (peak, 1e-12);
    // The floor of 1e-12 keeps the logarithm finite: digital silence becomes -240 dB instead of
    // minus infinity, which would stick in the envelope for good.
    followLevel (20.0 * (exactArithmetic ? std::log10 (floored) : fastmath::log10 (floored)), settings, numFrames);

    const double over = envelopeDb - thresholdDb (settings);
    const double range = settings.dynamicRange;
    dynamicGainDb = 0.0;
    // The tanh bends the gain towards the range without passing it. With a range of -6 dB, an
    // overshoot of 3 dB gives -6 * tanh(0.5), about -2.8 dB, and 12 dB gives about -5.8 dB. The
    // test on the range also keeps the division away from zero.
    if (over > 0.0 && std::abs (range) > 0.001)
    {
        const double saturation = over / std::abs (range);
        dynamicGainDb = range * (exactArithmetic ? std::tanh (saturation) : fastmath::tanhOfNonNegative (saturation));
    }

    displayGain.store (static_cast<float> (dynamicGainDb), std::memory_order_relaxed);
    const double shownOver = std::clamp (over, kDisplayOverFloorDb, -kDisplayOverFloorDb);
    displayOver.store (static_cast<float> (shownOver), std::memory_order_relaxed);
    return dynamicGainDb;
}

void BandDynamics::designDetectorIfNeeded (const BandSettings& settings) noexcept
{
    if (!detectorDirty)
        return;

    FilterSpec spec;
    spec.type = static_cast<FilterType> (settings.type);
    spec.frequency = settings.frequency;
    spec.q = settings.q;
    spec.slope = settings.slope;
    detector = designListenFilter (spec, sampleRate, kDetectorQMin, kDetectorQMax);
    if (detector.count > 0)
    {
        // Lanes 0 and 1 get the same coefficients, since a stereo band filters both channels
        // through this one runtime. A listen filter has at most one section, so section 0 is all
        // there is.
        detectorRuntime.setCoefficients (0, detector.sections[0]);
        detectorRuntime.setCoefficients (1, detector.sections[0]);
    }
    detectorDirty = false;
}

double BandDynamics::measurePeak (const BandSettings& settings, const double* sourceFrames, int numFrames,
                                  int numChannels, double* scratchFrames,
                                  const ChunkKernels& kernels) noexcept
{
    const auto mode = static_cast<ChannelMode> (settings.channel);
    const bool filtered = detector.count > 0;

    // A mono engine keeps its second lane silent, so a stereo band measures the one channel it has.
    if (mode == ChannelMode::stereo || settings.channel > static_cast<std::uint8_t> (ChannelMode::side))
        return filtered ? kernels.stereoPeakThrough (detectorRuntime, sourceFrames, numFrames)
                        : stereoPeak (sourceFrames, numFrames);

    const bool stereo = numChannels > 1;
    // Only lane 0 of the scratch frames is written. Lane 1 holds leftovers, so the filter and the
    // peak search below must both stay on lane 0.
    for (int i = 0; i < numFrames; ++i)
        scratchFrames[2 * i] = detectorSample (mode, sourceFrames + 2 * i, stereo);

    if (filtered)
    {
        SectionRuntime* runtime = &detectorRuntime;
        kernels.applyLane (&runtime, 1, 0, scratchFrames, numFrames);
    }
    return lanePeak (scratchFrames, 0, numFrames);
}

void BandDynamics::followLevel (double levelDb, const BandSettings& settings, int numFrames) noexcept
{
    const bool rising = levelDb > envelopeDb;
    // A chunk of 48 frames at 48 kHz lasts 1 ms; with an attack of 10 ms the decay is exp(-0.1),
    // about 0.905, so the envelope covers some 9.5 % of the distance. The lower limits of 0.1 ms
    // and 1 ms prevent a division by zero.
    const double a = rising ? decay (attackDecay, numFrames, std::max (settings.attackMs / 1000.0, 0.0001))
                            : decay (releaseDecay, numFrames, std::max (settings.releaseMs / 1000.0, 0.001));
    envelopeDb = envelopeDb + (levelDb - envelopeDb) * (1.0 - a);

    // The average stops adapting in near silence, so that a pause does not drag the threshold down.
    if (envelopeDb > -90.0)
        autoThresholdAvgDb += (envelopeDb - autoThresholdAvgDb) * averageWeight (numFrames);
}

double BandDynamics::thresholdDb (const BandSettings& settings) const noexcept
{
    // The automatic threshold sits 3 dB above the average, so a steady level whose average has
    // caught up stays 3 dB below it and gets no gain.
    return settings.autoThreshold ? autoThresholdAvgDb + 3.0 : settings.threshold;
}

double BandDynamics::decay (Decay& memo, int numFrames, double seconds) noexcept
{
    // Exact comparison is enough here: unchanged settings give the identical double, and the
    // smallest change just costs one more exponential.
    if (memo.frames != numFrames || memo.seconds != seconds)
    {
        const double dt = numFrames / sampleRate;
        memo = {numFrames, seconds, std::exp (-dt / seconds)};
    }
    return memo.value;
}

double BandDynamics::averageWeight (int numFrames) noexcept
{
    if (averageWeightFrames != numFrames)
    {
        const double dt = numFrames / sampleRate;
        averageWeightFrames = numFrames;
        averageWeightValue = 1.0 - std::exp (-dt * 0.8333333333333334); // a time constant of 1.2 s
    }
    return averageWeightValue;
}
} // namespace kelto::dsp
