#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelto::diag
{
/** With KELTO_DEBUG=1, lines on standard error that show how the host laid out the buses: at
    prepare, and in the first blocks with the sidechain's channels and peak. For hosts whose
    sidechain routing needs looking into. */
void printPrepareBuses (const juce::AudioProcessor& processor);
void printBlockBuses (const juce::AudioProcessor& processor, int bufferChannels, int sidechainChannels, float sidechainPeak);
} // namespace kelto::diag
