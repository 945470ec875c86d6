/*
 * Pairs each parameter of a processor with the tree's atomic plain value once, so that every later
 * run only walks the stored pairs and aborts through fail at the first bad value.
 */
#include "ParameterCheck.h"

#include "FuzzChecks.h"

#include <cmath>

namespace zarvo::fuzz
{
ParameterCheck::ParameterCheck (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // The cast gives null for a parameter of another type, which the next line would
        // dereference.
        require (ranged != nullptr, "a parameter without a range");
        const auto* plain = tree.getRawParameterValue (ranged->getParameterID());
        require (plain != nullptr, "a parameter missing from its tree");
        // Both pointers are borrowed, so the processor and its tree must outlive this object.
        entries.push_back ({ ranged, plain });
    }
}

void ParameterCheck::run (const char* when) const
{
    for (const auto& entry : entries)
    {
        const float value = entry.parameter->getValue();
        if (!(std::isfinite (value) && value >= 0.0f && value <= 1.0f))
            fail ("normalised value outside 0..1",
                  entry.parameter->getParameterID() + " = " + juce::String (value) + " " + when);

        const auto& range = entry.parameter->getNormalisableRange();
        // Loaded once, so the value reported is the one tested. Both ends count as inside: with a
        // range of 0..10, 10 passes and 10.5 aborts.
        const float plain = entry.plain->load();
        if (!(std::isfinite (plain) && plain >= range.start && plain <= range.end))
            fail ("plain value outside its range", entry.parameter->getParameterID() + " = " + juce::String (plain)
                                                       + " not in " + juce::String (range.start) + ".."
                                                       + juce::String (range.end) + " " + when);
    }
}
} // namespace zarvo::fuzz
