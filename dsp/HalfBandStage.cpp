#include "HalfBandStage.h"
#include "ProcessorFeatures.h"
#include "SimdPair.h"

#include <algorithm>
#include <cstring>

namespace kelto::dsp
{
namespace
{
// Eight floats; processors without 256-bit registers run each operation as two 128-bit ones. No function
// takes or returns one, as how such a vector is passed depends on the instruction set.
using Floats = float __attribute__ ((vector_size (32)));
constexpr int kLanes = 8;

bool isHalfBand (const std::vector<float>& taps) noexcept
{
    const auto length = static_cast<int> (taps.size());
    if (length < 3 || length % 4 != 3)
        return false;
    const int centre = length / 2;
    for (int k = 0; k < length; ++k)
    {
        const bool zeroTap = k % 2 == 1 && k != centre;
        if ((zeroTap && taps[static_cast<size_t> (k)] != 0.0f)
            || taps[static_cast<size_t> (k)] != taps[static_cast<size_t> (length - 1 - k)])
            return false;
    }
    return taps[static_cast<size_t> (centre)] == 0.5f;
}

// out[i] = Σ_j taps[j] · (x[i − span + j] + x[i − j]) for i in [0, n): x points at the block, with span
// samples of history before it. Each output adds its pairs in the order of j, as a direct convolution does
// from the oldest tap on, so every lane computes exactly that sum.
KELTO_DSP_INLINE void addPairsLoop (const float* x, int span, const float* taps, int numTaps, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes)
    {
        Floats first = {}, second = {};
        for (int j = 0; j < numTaps; ++j)
        {
            const float* older = x + i - span + j;
            const float* newer = x + i - j;
            Floats olderFirst, olderSecond, newerFirst, newerSecond;
            std::memcpy (&olderFirst, older, sizeof (Floats));
            std::memcpy (&olderSecond, older + kLanes, sizeof (Floats));
            std::memcpy (&newerFirst, newer, sizeof (Floats));
            std::memcpy (&newerSecond, newer + kLanes, sizeof (Floats));
            first += (olderFirst + newerFirst) * taps[j];
            second += (olderSecond + newerSecond) * taps[j];
        }
        std::memcpy (out + i, &first, sizeof (first));
        std::memcpy (out + i + kLanes, &second, sizeof (second));
    }
    for (; i + kLanes <= n; i += kLanes)
    {
        Floats sum = {};
        for (int j = 0; j < numTaps; ++j)
        {
            Floats older, newer;
            std::memcpy (&older, x + i - span + j, sizeof (older));
            std::memcpy (&newer, x + i - j, sizeof (newer));
            sum += (older + newer) * taps[j];
        }
        std::memcpy (out + i, &sum, sizeof (sum));
    }
    for (; i < n; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < numTaps; ++j)
            sum += (x[i - span + j] + x[i - j]) * taps[j];
        out[i] = sum;
    }
}

KELTO_DSP_TWICE (addPairs, void, (const float* x, int span, const float* taps, int numTaps, float* out, int n),
                 (x, span, taps, numTaps, out, n))

/** Moves the last `keep` samples before `end` to the front of the history. */
void keepHistory (std::vector<float>& history, int end, int keep) noexcept
{
    std::memmove (history.data(), history.data() + end, sizeof (float) * static_cast<size_t> (keep));
}
} // namespace

bool HalfBandDesign::isValid() const noexcept
{
    return isHalfBand (up) && isHalfBand (down);
}

void HalfBandStage::Filter::take (const std::vector<float>& taps)
{
    const auto length = static_cast<int> (taps.size());
    order = length - 1;
    span = length / 2;
    centre = taps[static_cast<size_t> (span)];
    pairTaps.clear();
    for (int k = 0; k < span; k += 2)
        pairTaps.push_back (taps[static_cast<size_t> (k)]);
}

bool HalfBandStage::setDesign (const HalfBandDesign& design)
{
    if (!design.isValid())
        return false;
    upFilter.take (design.up);
    downFilter.take (design.down);
    capacity = 0;
    return true;
}

void HalfBandStage::prepare (int maxInputSamples)
{
    capacity = std::max (maxInputSamples, 1);
    const auto upSize = static_cast<size_t> (upFilter.span + capacity);
    const auto evenSize = static_cast<size_t> (downFilter.span + capacity);
    const auto oddSize = static_cast<size_t> (downFilter.span / 2 + 1 + capacity);
    for (auto& channel : channels)
    {
        channel.upHistory.assign (upSize, 0.0f);
        channel.evenHistory.assign (evenSize, 0.0f);
        channel.oddHistory.assign (oddSize, 0.0f);
    }
    scratch.assign (static_cast<size_t> (capacity), 0.0f);
}

void HalfBandStage::reset() noexcept
{
    for (auto& channel : channels)
        for (auto* history : {&channel.upHistory, &channel.evenHistory, &channel.oddHistory})
            std::fill (history->begin(), history->end(), 0.0f);
}

void HalfBandStage::up (int channel, const float* input, int n, float* output) noexcept
{
    if (channel < 0 || channel >= kMaxChannels || n <= 0 || n > capacity)
        return;

    // Zero stuffing doubles every sample that is not zero, so the history holds them doubled.
    const int span = upFilter.span;
    float* history = channels[channel].upHistory.data();
    float* block = history + span;
    for (int i = 0; i < n; ++i)
        block[i] = 2.0f * input[i];

    // The even outputs come from the pairs; each odd one is a sample half the response ago, through the
    // centre tap.
    float* even = scratch.data();
    addPairs (block, span, upFilter.pairTaps.data(), static_cast<int> (upFilter.pairTaps.size()), even, n);
    const float* delayed = block - span / 2;
    const float centre = upFilter.centre;
    for (int i = 0; i < n; ++i)
    {
        output[2 * i] = even[i];
        output[2 * i + 1] = delayed[i] * centre;
    }

    keepHistory (channels[channel].upHistory, n, span);
}

void HalfBandStage::down (int channel, const float* input, int n, float* output) noexcept
{
    if (channel < 0 || channel >= kMaxChannels || n <= 0 || n > capacity)
        return;

    auto& state = channels[channel];
    const int span = downFilter.span;
    const int oddDelay = span / 2 + 1;
    float* even = state.evenHistory.data() + span;
    float* odd = state.oddHistory.data() + oddDelay;
    for (int i = 0; i < n; ++i)
    {
        even[i] = input[2 * i];
        odd[i] = input[2 * i + 1];
    }

    addPairs (even, span, downFilter.pairTaps.data(), static_cast<int> (downFilter.pairTaps.size()), output, n);
    const float* delayed = odd - oddDelay;
    const float centre = downFilter.centre;
    for (int i = 0; i < n; ++i)
        output[i] += delayed[i] * centre;

    keepHistory (state.evenHistory, n, span);
    keepHistory (state.oddHistory, n, oddDelay);
}
} // namespace kelto::dsp
