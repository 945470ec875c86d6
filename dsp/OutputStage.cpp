#include "OutputStage.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
double peakDb (double peak) noexcept
{
    return 20.0 * std::log10 (std::max (peak, OutputStage::kMeterFloor));
}

double followPeak (double held, double chunkMax, double fall) noexcept
{
    return chunkMax > held ? chunkMax : held + (chunkMax - held) * (1.0 - fall);
}
} // namespace

void OutputStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    meterFallFrames = -1;
}

void OutputStage::setOutputGainDb (double gainDb, int smoothingSteps) noexcept
{
    const double g = std::pow (10.0, gainDb / 20.0);
    if (g == outGainTarget && outGainRemaining <= 0)
        return;

    outGainTarget = g;
    outGainRemaining = std::max (smoothingSteps / 2, 2);
    outGainStep = (g - outGainCurrent) / outGainRemaining;
}

void OutputStage::advanceOutputGain() noexcept
{
    if (outGainRemaining <= 0)
        return;

    outGainCurrent += outGainStep;
    if (--outGainRemaining == 0)
        outGainCurrent = outGainTarget;
}

void OutputStage::setAutoGainFromMeanResponse (double sumDb, bool enabled) noexcept
{
    autoGain = enabled ? std::clamp (-sumDb, -kAutoGainLimitDb, kAutoGainLimitDb) : 0.0;
    autoGainLinear = std::pow (10.0, autoGain / 20.0);
    displayAutoGain = static_cast<float> (autoGain);
}

void OutputStage::updateMeters (int channel, double outMax, double inMax, int numFrames) noexcept
{
    const double fall = meterFall (numFrames);
    outPeak[channel] = followPeak (outPeak[channel], outMax, fall);
    inPeak[channel] = followPeak (inPeak[channel], inMax, fall);
}

void OutputStage::resetMeters() noexcept
{
    outPeak[0] = outPeak[1] = 0.0;
    inPeak[0] = inPeak[1] = 0.0;
}

float OutputStage::displayOutPeakDb (int channel) const noexcept
{
    return static_cast<float> (peakDb (channel == 0 || channel == 1 ? outPeak[channel] : 0.0));
}

float OutputStage::displayInPeakDb (int channel) const noexcept
{
    return static_cast<float> (peakDb (channel == 0 || channel == 1 ? inPeak[channel] : 0.0));
}

double OutputStage::meterFall (int numFrames) noexcept
{
    if (meterFallFrames != numFrames)
    {
        meterFallFrames = numFrames;
        meterFallValue = std::exp (-numFrames / (0.3 * sampleRate));
    }
    return meterFallValue;
}
} // namespace kelto::dsp
