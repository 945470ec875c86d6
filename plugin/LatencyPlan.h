#pragma once

namespace kelto::latencyPlan
{
/** The Make Room analysis size at an engine rate: 2048 points up to 50 kHz, doubling with each
    doubling of the rate, at most 32768, so that the analysis always spans the same time. */
int analysisSizeFor (double engineRate) noexcept;

/** How far behind a followed source track this instance reads: two blocks, 512 to 4096 samples. */
int sourceSlack (int maximumBlock) noexcept;

/** The latency this instance's own processing needs, in host samples: the main oversampler's
    (rounded) and, with Make Room on, its analysis and the source slack at the engine rate. */
int ownLatency (int oversamplingIndex, float oversamplerLatency, bool makeRoomOn, double hostRate,
                int sourceSlack) noexcept;
} // namespace kelto::latencyPlan
