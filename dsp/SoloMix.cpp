/*
 * Rebuilds the wet chunk from dry alone, as the sum of what the active soloed bands pick out. Wet
 * is zeroed, then each such band in turn has its slice copied to scratch, filtered there in place
 * and added to wet. A band's listen filter is designed on first need after it is marked dirty. The
 * bands share scratch, so numFrames must not exceed kMaxFrames.
 */
#include "SoloMix.h"

#include "ChannelMode.h"

#include <algorithm>

namespace kelto::dsp
{
namespace
{
constexpr double kSoloQMin = 0.2;
constexpr double kSoloQMax = 40.0;

FilterSpec listenSpecOf (const BandSettings& s) noexcept
{
    FilterSpec spec;
    spec.type = static_cast<FilterType> (s.type);
    spec.frequency = s.frequency;
    spec.q = s.q;
    spec.slope = s.slope;
    return spec;
}
} // namespace

void SoloMix::replace (BandState* bands, int numBands, const double* dry, double* wet, int numFrames, int numChannels,
                       double sampleRate, const ChunkKernels& kernels) noexcept
{
    // Bands add into wet, so it must start at zero; with no active soloed band the chunk stays
    // silent.
    std::fill (wet, wet + 2 * numFrames, 0.0);
    for (int b = 0; b < numBands; ++b)
        if (bands[b].settings.active && bands[b].settings.solo)
            addBand (bands[b], dry, wet, numFrames, numChannels, sampleRate, kernels);
}

void SoloMix::addBand (BandState& band, const double* dry, double* wet, int numFrames, int numChannels,
                       double sampleRate, const ChunkKernels& kernels) noexcept
{
    ListenFilter& filter = band.solo;
    if (filter.dirty)
    {
        filter.cascade = designListenFilter (listenSpecOf (band.settings), sampleRate, kSoloQMin, kSoloQMax);
        // An empty cascade leaves the runtime alone, and the slice then passes unfiltered.
        if (filter.cascade.count > 0)
        {
            // Both lanes get the same section because stereo mode runs both; the filter state
            // carries over.
            filter.runtime.setCoefficients (0, filter.cascade.sections[0]);
            filter.runtime.setCoefficients (1, filter.cascade.sections[0]);
        }
        filter.dirty = false;
    }

    SectionRuntime* runtime = &filter.runtime;
    const bool filtered = filter.cascade.count > 0;
    const bool stereo = numChannels > 1;
    const ChannelMode mode = channelModeOf (band.settings.channel);

    if (mode == ChannelMode::stereo)
    {
        std::copy (dry, dry + 2 * numFrames, scratch);
        if (filtered)
            kernels.applyStereo (&runtime, 1, scratch, numFrames);
        for (int i = 0; i < 2 * numFrames; ++i)
            wet[i] += scratch[i];
        return;
    }

    // One slice of the input, filtered by the channel-0 runtime.
    for (int i = 0; i < numFrames; ++i)
    {
        const double l = dry[2 * i];
        const double r = dry[2 * i + 1];
        double s = l;
        if (stereo && mode == ChannelMode::right)
            s = r;
        else if (stereo && mode == ChannelMode::mid)
            s = (l + r) / 2.0;
        else if (stereo && mode == ChannelMode::side)
            s = (l - r) / 2.0;
        // Odd entries keep stale values, so the sum below reads only even ones.
        scratch[2 * i] = s;
    }
    if (filtered)
        kernels.applyLane (&runtime, 1, 0, scratch, numFrames);

    // Mid and side sound in every channel with the same sign: l = 1, r = 0 gives a side of 0.5 in
    // both. With one channel, right falls back to channel 0.
    const bool everyChannel = mode == ChannelMode::mid || mode == ChannelMode::side;
    const int targetLane = stereo && mode == ChannelMode::right ? 1 : 0;
    for (int c = 0; c < numChannels; ++c)
        if (everyChannel || c == targetLane)
            for (int i = 0; i < numFrames; ++i)
                wet[2 * i + c] += scratch[2 * i];
}
} // namespace kelto::dsp
