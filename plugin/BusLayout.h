#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelto::busLayout
{
/** Mono or stereo, the same in and out; the sidechain disabled, mono or stereo. */
bool isSupported (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace kelto::busLayout
