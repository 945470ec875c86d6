#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace kelto::ui
{
/** The column beside a band's main dial, which on the band page draws no legend of its own: the
    band's dot and number over the label, dot and value of each main ring (FREQ, Q, and GAIN or,
    for the cuts, SLOPE; dimmed where the shape has no gain). */
class BandReadout
{
public:
    /** The band's parameter for a suffix such as "freq"; null when there is none. */
    using ParameterLookup = std::function<juce::RangedAudioParameter* (const char* suffix)>;

    static void paint (juce::Graphics&, juce::Rectangle<int> bounds, int band, int type, juce::Colour colour,
                       const ParameterLookup& bandParameter);
};
} // namespace kelto::ui
