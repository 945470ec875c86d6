#include "ParameterChangeCounters.h"

namespace kelto
{
ParameterChangeCounters::ParameterChangeCounters (juce::AudioProcessorValueTreeState& tree) : state (tree)
{
    for (int band = 0; band < kNumBands; ++band)
    {
        groups[static_cast<size_t> (band)].total = &anyBand;
        for (const auto& spec : bandParameterSpecs())
            listen (bandParameterId (band, spec.id), groups[static_cast<size_t> (band)]);
    }

    // The globals up to the Make Room ones reach the audio path; the analyser and display ones do not.
    for (int g = 0; g <= mrHi; ++g)
        listen (globalParameterSpecs()[static_cast<size_t> (g)].id, groups[kGlobalGroup]);
}

ParameterChangeCounters::~ParameterChangeCounters()
{
    for (const auto& [id, group] : registered)
        state.removeParameterListener (id, group);
}

void ParameterChangeCounters::listen (const juce::String& id, Group& group)
{
    state.addParameterListener (id, &group);
    registered.add ({ id, &group });
}
} // namespace kelto
