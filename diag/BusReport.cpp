/*
 * Both printers look the sidechain up through one helper and write one line to standard error, so
 * the prepare line and the block lines can be compared field by field.
 */
#include "BusReport.h"

#include <cstdio>

namespace kelto::diag
{
namespace
{
// The sidechain is input bus 1, after the main bus at 0; with fewer than two input buses the
// result is null.
const juce::AudioProcessor::Bus* sidechainBus (const juce::AudioProcessor& processor)
{
    return processor.getBusCount (true) > 1 ? processor.getBus (true, 1) : nullptr;
}
} // namespace

void printPrepareBuses (const juce::AudioProcessor& processor)
{
    const auto* sidechain = sidechainBus (processor);
    // Without a sidechain bus, scBusEnabled prints 255 and scBusCh -1, which keeps "no such bus"
    // apart from a disabled one, printed as 0.
    std::fprintf (stderr, "[kelto] prepareToPlay: buses in=%d scBusEnabled=%d scBusCh=%d mainCh=%d\n",
                  processor.getBusCount (true), sidechain != nullptr ? (sidechain->isEnabled() ? 1 : 0) : 255,
                  sidechain != nullptr ? sidechain->getNumberOfChannels() : -1,
                  processor.getMainBusNumInputChannels());
}

void printBlockBuses (const juce::AudioProcessor& processor, int bufferChannels, int sidechainChannels, float sidechainPeak)
{
    const auto* sidechain = sidechainBus (processor);
    std::fprintf (stderr, "[kelto] buses in=%d bufferCh=%d mainCh=%d scBusEnabled=%d scBusCh=%d scCh=%d scPeak=%.4f\n",
                  processor.getBusCount (true), bufferChannels, processor.getMainBusNumInputChannels(),
                  sidechain != nullptr ? (sidechain->isEnabled() ? 1 : 0) : 255,
                  sidechain != nullptr ? sidechain->getNumberOfChannels() : -1, sidechainChannels,
                  static_cast<double> (sidechainPeak));
}
} // namespace kelto::diag
