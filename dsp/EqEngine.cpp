#include "EqEngine.h"

#include <algorithm>

namespace kelto::dsp
{
void EqEngine::prepare (double newSampleRate, int newNumChannels, double, int)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);
    reset();
}

void EqEngine::reset() {}

void EqEngine::setBand (int band, const BandSettings& settings)
{
    if (band >= 0 && band < kNumBands)
        bands[band] = settings;
}

void EqEngine::setGlobal (const GlobalSettings& settings) { global = settings; }

void EqEngine::setMakeRoom (const MakeRoomSettings& settings) { makeRoom = settings; }

void EqEngine::process (float* const* channels, int hostChannels, int numSamples, const float* const*, int,
                        const float*, float* postMonoOut) noexcept
{
    // Until the band chain exists the engine passes audio through; the mono tap still works.
    if (postMonoOut == nullptr || hostChannels <= 0)
        return;

    const int n = std::min (hostChannels, 2);
    for (int i = 0; i < numSamples; ++i)
        postMonoOut[i] = n == 2 ? 0.5f * (channels[0][i] + channels[1][i]) : channels[0][i];
}

void EqEngine::resetMakeRoom() noexcept {}
} // namespace kelto::dsp
