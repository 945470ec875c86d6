#include "MakeRoom.h"

#include <algorithm>
#include <utility>

namespace kelto::dsp
{
void MakeRoom::prepare (double newSampleRate, int newNumChannels, double highestRate, int maxExtraDelay)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, kMaxChannels);
    // 240 frames at 48 kHz; below 12.8 kHz the minimum of 64 frames applies.
    fadeStep = 1.0 / std::max (0.005 * sampleRate, 64.0);

    // Only ever grows, so that preparing again at a lower rate (as an oversampling change does, on the
    // audio thread) allocates nothing.
    analyzer.allocate (std::max (highestRate, sampleRate), maxExtraDelay);
    // Must follow allocate, which determines the capacity. Sized for kMaxChannels because the
    // ring's stride is fixed, whatever numChannels is.
    const auto dryCapacity = static_cast<std::size_t> (kMaxChannels * analyzer.getLatencyCapacity());
    if (dryDelay.size() < dryCapacity)
        dryDelay.assign (dryCapacity, 0.0);

    setup();
}

void MakeRoom::setSettings (const MakeRoomSettings& newSettings) noexcept
{
    // Both comparisons must come before settings is overwritten.
    const bool delayChanged = newSettings.extraDelay != settings.extraDelay;
    const bool rangeChanged = newSettings.lowHz != settings.lowHz || newSettings.highHz != settings.highHz;
    settings = newSettings;

    if (rangeChanged)
        analyzer.setRange (settings.lowHz, settings.highHz);

    if (delayChanged)
    {
        // The rings are laid out for the old delay; a running analyser fades out before it is rebuilt.
        if (active)
            pendingResetup = true;
        else
            setup();
    }
}

void MakeRoom::reset() noexcept
{
    // A reset cuts the fade-out short, so the waiting rebuild happens now; setup also leaves
    // everything inactive.
    if (pendingResetup)
    {
        setup();
        return;
    }
    analyzer.reset();
    active = false;
    fade = 0.0;
    warmUp = 0;
}

int MakeRoom::getLatency() const noexcept
{
    return (settings.on || active) && analyzer.isAllocated() ? analyzer.getLatency() : 0;
}

void MakeRoom::setup() noexcept
{
    analyzer.setup (sampleRate, numChannels, settings.extraDelay);
    // At least 1, or the position would never meet its wrap-around test.
    dryLength = std::max (analyzer.getLatency(), 1);
    std::fill_n (dryDelay.begin(),
                 std::min (dryDelay.size(), static_cast<std::size_t> (kMaxChannels * dryLength)), 0.0);
    dryPosition = 0;
    active = pendingResetup = false;
    fade = 0.0;
    warmUp = 0;
}

void MakeRoom::start() noexcept
{
    analyzer.reset();
    std::fill_n (dryDelay.begin(), kMaxChannels * dryLength, 0.0);
    dryPosition = 0;
    warmUp = analyzer.getLatency();
    fade = 0.0;
    active = true;
}

//==============================================================================
void MakeRoom::process (double* wet, double* dry, const double* source, int numFrames) noexcept
{
    if (wanted() && !active)
        start();
    if (!active)
        return;

    // The analyser works in place on this copy, so wet still holds the plain signal for the
    // crossfade.
    std::copy (wet, wet + 2 * numFrames, output);
    analyzer.process (output, source, numFrames, settings);

    // The plain signal plays until the analyser has filled; only then does the fade move.
    double fadeTarget = wanted() ? 1.0 : 0.0;
    // With a latency of 100 and chunks of 32, the count goes 68, 36, 4, -28: four chunks stay
    // plain and the fifth starts the fade. The dry ring fills meanwhile.
    if (warmUp >= 1)
    {
        warmUp -= numFrames;
        fadeTarget = 0.0;
    }
    crossfade (wet, dry, numFrames, fadeTarget);

    // The fade is clamped to its target, so it reaches exactly 0. After a rebuild, wanted() can
    // turn true again and the next chunk starts afresh.
    if (!wanted() && fade <= 0.0)
    {
        active = false;
        if (pendingResetup)
            setup();
        else
            analyzer.reset();
    }
}

void MakeRoom::crossfade (double* wet, double* dry, int numFrames, double fadeTarget) noexcept
{
    // Exact comparison works because std::min lands on 1.0 itself.
    if (fade == 1.0 && fadeTarget == 1.0)
    {
        swapThroughDryDelay (dry, numFrames);
        std::copy (output, output + 2 * numFrames, wet);
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        fade = fade < fadeTarget ? std::min (fade + fadeStep, fadeTarget)
                                 : std::max (fade - fadeStep, fadeTarget);

        double* delayed = dryDelay.data() + kMaxChannels * dryPosition;
        for (int c = 0; c < numChannels; ++c)
        {
            double& d = dry[2 * i + c];
            // Read the oldest sample and store the new one before d is mixed, or the ring would
            // take in faded signal.
            const double oldest = delayed[c];
            delayed[c] = d;
            d += (oldest - d) * fade;

            double& w = wet[2 * i + c];
            w += (output[2 * i + c] - w) * fade;
        }
        if (++dryPosition == dryLength)
            dryPosition = 0;
    }
}

void MakeRoom::swapThroughDryDelay (double* dry, int numFrames) noexcept
{
    // Fully faded in: each dry sample comes out of the delay line as the new one goes in. The line holds
    // frames as the chunk does, so a stereo chunk swaps whole runs of it.
    for (int i = 0; i < numFrames;)
    {
        const int run = std::min (numFrames - i, dryLength - dryPosition);
        double* delayed = dryDelay.data() + kMaxChannels * dryPosition;
        if (numChannels == kMaxChannels)
        {
            std::swap_ranges (delayed, delayed + kMaxChannels * run, dry + 2 * i);
        }
        else
        {
            for (int k = 0; k < run; ++k)
                for (int c = 0; c < numChannels; ++c)
                    std::swap (delayed[kMaxChannels * k + c], dry[2 * (i + k) + c]);
        }
        i += run;
        dryPosition += run;
        if (dryPosition == dryLength)
            dryPosition = 0;
    }
}
} // namespace kelto::dsp
