/*
 * Accepts or refuses a channel layout a host proposes, judging the main buses first and the
 * optional second input after them.
 */
#include "BusLayout.h"

namespace kelto::busLayout
{
namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

bool isSupported (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto in = layouts.getMainInputChannelSet();
    // A disabled main bus is an empty set, so it is refused here even when both sides match.
    if (in != layouts.getMainOutputChannelSet() || !isMonoOrStereo (in))
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.getChannelSet (true, 1);
        return sidechain.isDisabled() || isMonoOrStereo (sidechain);
    }
    return true;
}
} // namespace kelto::busLayout
