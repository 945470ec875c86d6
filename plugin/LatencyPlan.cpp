/*
 * Stateless latency arithmetic: ownLatency sizes the analysis at the oversampled rate through
 * analysisSizeFor, then converts the total to host samples.
 */
#include "LatencyPlan.h"

#include <juce_core/juce_core.h>

namespace kelto::latencyPlan
{
int analysisSizeFor (double rate) noexcept
{
    int order = 11;
    // 96 kHz halves once, giving 4096.
    while (rate > 50000.0 && order < 15)
    {
        rate *= 0.5;
        ++order;
    }
    return 1 << order;
}

int sourceSlack (int maximumBlock) noexcept { return juce::jlimit (512, 4096, 2 * maximumBlock); }

int ownLatency (int oversamplingIndex, float oversamplerLatency, bool makeRoomOn, double hostRate, int slack) noexcept
{
    const int factor = 1 << oversamplingIndex;
    int latency = oversamplingIndex > 0 ? juce::roundToInt (oversamplerLatency) : 0;

    if (makeRoomOn)
    {
        const int n = analysisSizeFor (hostRate * factor);
        // Slack arrives in host samples, so it is scaled before the division: 48 kHz, factor 2,
        // slack 1024 gives (4096 + 2048 + 2048) / 2 = 4096.
        latency += (n + factor * slack + 2 * (n / 4)) / factor;
    }
    return latency;
}
} // namespace kelto::latencyPlan
