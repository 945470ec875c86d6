/*
 * Ramps the output gain, derives a compensating gain from the summed band response, and follows
 * the input and output peaks for display. prepare comes before metering, since the fall of the
 * meters depends on the sample rate. setOutputGainDb only starts a ramp; advanceOutputGain moves
 * it on, and chunkGain combines the result with the compensation. Display values pass between
 * threads as relaxed atomics.
 */
#include "OutputStage.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
// The floor turns silence into -240 dB instead of minus infinity.
double peakDb (double peak) noexcept
{
    return 20.0 * std::log10 (std::max (peak, OutputStage::kMeterFloor));
}

// fall is the share of the old distance that remains: held 1, chunkMax 0 and fall 0.9 give 0.9.
double followPeak (double held, double chunkMax, double fall) noexcept
{
    return chunkMax > held ? chunkMax : held + (chunkMax - held) * (1.0 - fall);
}
} // namespace

void OutputStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // No real frame count matches -1, so the next meter update recomputes the fall for the new
    // rate.
    meterFallFrames = -1;
}

void OutputStage::setOutputGainDb (double gainDb, int smoothingSteps) noexcept
{
    const double g = std::pow (10.0, gainDb / 20.0);
    // Repeating the target is ignored once settled; during a ramp it starts the ramp again from
    // the present gain.
    if (g == outGainTarget && outGainRemaining <= 0)
        return;

    outGainTarget = g;
    outGainRemaining = std::max (smoothingSteps / 2, 2);
    // Equal steps in linear gain, not in dB: from 1 to 2 with smoothingSteps 10 takes 5 steps of
    // 0.2.
    outGainStep = (g - outGainCurrent) / outGainRemaining;
}

void OutputStage::advanceOutputGain() noexcept
{
    if (outGainRemaining <= 0)
        return;

    outGainCurrent += outGainStep;
    // Landing on the target itself removes the rounding the added steps have gathered.
    if (--outGainRemaining == 0)
        outGainCurrent = outGainTarget;
}

void OutputStage::setAutoGainFromMeanResponse (double sumDb, bool enabled) noexcept
{
    // The opposite of the summed response, within the limit: +30 dB gives -24 dB.
    autoGain = enabled ? std::clamp (-sumDb, -kAutoGainLimitDb, kAutoGainLimitDb) : 0.0;
    autoGainLinear = std::pow (10.0, autoGain / 20.0);
    displayAutoGain.store (static_cast<float> (autoGain), std::memory_order_relaxed);
}

void OutputStage::updateMeters (int channel, double outMax, double inMax, int numFrames) noexcept
{
    const double fall = meterFall (numFrames);
    constexpr auto relaxed = std::memory_order_relaxed;
    outPeak[channel].store (followPeak (outPeak[channel].load (relaxed), outMax, fall), relaxed);
    inPeak[channel].store (followPeak (inPeak[channel].load (relaxed), inMax, fall), relaxed);
}

void OutputStage::updateMetersOverChunks (int channel, const double* inMaxima, double gain, int numFrames,
                                          int chunkFrames) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    double out = outPeak[channel].load (relaxed);
    double in = inPeak[channel].load (relaxed);
    const double magnitude = std::abs (gain);
    for (int start = 0, chunk = 0; start < numFrames; start += chunkFrames, ++chunk)
    {
        // A short last chunk falls for its own length only: 100 frames in chunks of 32 end with
        // one of 4.
        const double fall = meterFall (std::min (chunkFrames, numFrames - start));
        out = followPeak (out, inMaxima[chunk] * magnitude, fall);
        in = followPeak (in, inMaxima[chunk], fall);
    }
    outPeak[channel].store (out, relaxed);
    inPeak[channel].store (in, relaxed);
}

void OutputStage::resetMeters() noexcept
{
    for (auto* peak : { &outPeak[0], &outPeak[1], &inPeak[0], &inPeak[1] })
        peak->store (0.0, std::memory_order_relaxed);
}

float OutputStage::displayOutPeakDb (int channel) const noexcept
{
    // Other channel numbers read as silence rather than past the array.
    const double peak = channel == 0 || channel == 1 ? outPeak[channel].load (std::memory_order_relaxed) : 0.0;
    return static_cast<float> (peakDb (peak));
}

float OutputStage::displayInPeakDb (int channel) const noexcept
{
    const double peak = channel == 0 || channel == 1 ? inPeak[channel].load (std::memory_order_relaxed) : 0.0;
    return static_cast<float> (peakDb (peak));
}

double OutputStage::meterFall (int numFrames) noexcept
{
    // The exponential is computed again only when the chunk length changes; 32 frames at 48000 Hz
    // give about 0.9978.
    if (meterFallFrames != numFrames)
    {
        meterFallFrames = numFrames;
        meterFallValue = std::exp (-numFrames / (0.3 * sampleRate));
    }
    return meterFallValue;
}
} // namespace kelto::dsp
