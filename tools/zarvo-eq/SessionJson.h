#pragma once

#include "link/LinkBus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include <string>

namespace zarvo::cli
{
/** The live instances of a session link as one JSON document, for scripts and tests that check a
    running session from outside: per instance its slot, process, track, flags, status (latency,
    rates, when the audio thread last published) and every parameter's plain value by ID. */
class SessionJson
{
public:
    SessionJson();
    ~SessionJson();

    std::string describe (kelto::link::LinkBus& bus) const;

private:
    juce::var describeSlot (kelto::link::LinkBus& bus, const kelto::link::SlotInfo& info) const;
    juce::var describeParameters (const kelto::link::ParameterBlock& block) const;

    // The parameter list of this build, to turn the published normalised values into plain ones.
    std::unique_ptr<juce::AudioProcessor> layout;
    std::uint32_t layoutHash = 0;
};
} // namespace zarvo::cli
