/*
 * Raises blocks to two or four times the host rate and brings them back through the same half-band
 * stages. setDesigns fixes the factor and the delays, and prepare then sizes the buffers. After
 * that, up leaves its result in the top buffers, the caller may change it there, and down reads it
 * from the same place, so both calls need the same n. The alignment delay lives at the front of
 * the top buffers.
 */
#include "Oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelto::dsp
{
bool Oversampler::setDesigns (const std::vector<HalfBandDesign>& designs)
{
    const auto count = static_cast<int> (designs.size());
    // All checks come before the first change, so a refused list leaves the present stages in
    // place.
    if (count < 1 || count > kMaxStages
        || !std::all_of (designs.begin(), designs.end(), [] (const HalfBandDesign& d) { return d.isValid(); }))
        return false;

    numStages = count;
    double stagesDelay = 0.0; // in host samples
    for (int s = 0; s < numStages; ++s)
    {
        stages[s].setDesign (designs[static_cast<size_t> (s)]);
        // Stage delays count at the stage's upper rate: stage 0 divides by 2, stage 1 by 4.
        stagesDelay += stages[s].getLatency() / static_cast<double> (2 << s);
    }

    // What is missing to the next whole host sample, at the highest rate: 4 × 0.5 = 2 samples for 4×.
    latency = static_cast<int> (std::ceil (stagesDelay));
    alignment = static_cast<int> (std::lround ((latency - stagesDelay) * getFactor()));
    // Makes up and down turn blocks away until prepare has sized the buffers for the new
    // alignment.
    capacity = 0;
    return true;
}

void Oversampler::prepare (int maxBlock)
{
    capacity = std::max (maxBlock, 1);
    // Stage 1 receives what stage 0 made, twice as many samples per block.
    for (int s = 0; s < numStages; ++s)
        stages[s].prepare (capacity << s);
    for (auto& channel : channels)
    {
        channel.middle.assign (numStages > 1 ? static_cast<size_t> (2 * capacity) : 0, 0.0f);
        channel.top.assign (static_cast<size_t> (alignment + getFactor() * capacity), 0.0f);
        channel.tailStart = 0;
    }
}

void Oversampler::reset() noexcept
{
    for (int s = 0; s < numStages; ++s)
        stages[s].reset();
    for (auto& channel : channels)
    {
        std::fill (channel.top.begin(), channel.top.end(), 0.0f);
        channel.tailStart = 0;
    }
}

float* const* Oversampler::up (const float* const* input, int numChannels, int n) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (n <= 0 || n > capacity)
        return topBlocks;

    for (int c = 0; c < numChannels; ++c)
    {
        // The block handed out starts with the alignment's samples: the newest ones the stages made last
        // time, which the last block left out.
        auto& channel = channels[c];
        float* top = channel.top.data();
        // Uses the previous block's tailStart, so it runs before the update below. The ranges
        // overlap when that block was shorter than the alignment, hence memmove.
        std::memmove (top, top + channel.tailStart, sizeof (float) * static_cast<size_t> (alignment));
        // With factor 4, alignment 2 and n = 64, the stages write samples 2 to 257, the caller
        // gets 0 to 255, and 256 and 257 wait for the next call.
        channel.tailStart = getFactor() * n;

        float* made = top + alignment;
        if (numStages == 1)
        {
            stages[0].up (c, input[c], n, made);
        }
        else
        {
            stages[0].up (c, input[c], n, channel.middle.data());
            stages[1].up (c, channel.middle.data(), 2 * n, made);
        }
        topBlocks[c] = top;
    }
    return topBlocks;
}

void Oversampler::down (float* const* output, int numChannels, int n) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (n <= 0 || n > capacity)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[c];
        if (numStages == 1)
        {
            stages[0].down (c, channel.top.data(), n, output[c]);
        }
        else
        {
            // The stages run in reverse, highest rate first, and middle is overwritten as scratch.
            stages[1].down (c, channel.top.data(), 2 * n, channel.middle.data());
            stages[0].down (c, channel.middle.data(), n, output[c]);
        }
    }
}
} // namespace kelto::dsp
