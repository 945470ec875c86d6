#include "StatusPublisher.h"

#include "MakeRoomSource.h"

#include <algorithm>

namespace kelto
{
void StatusPublisher::publish (link::LinkMember& member, bool looked, int numSamples, const dsp::EqEngine& engine,
                               const SoloFlags& soloFlags, const MakeRoomSource& source, const Facts& facts) noexcept
{
    member.publishBlock (numSamples, looked);

    // Editors read the status for their meters and dynamics; with none open in the session only the
    // session listing reads it (latency, rate), and a fresh one every 4096 samples does for that.
    quietCountdown -= numSamples;
    if (!looked && quietCountdown > 0)
        return;
    quietCountdown = 4096;

    for (int band = 0; band < kNumBands; ++band)
    {
        status.dynamicGain[band] = engine.getDisplayDynamicGainDb (band);
        status.overThreshold[band] = engine.getDisplayOverThresholdDb (band);
        status.solo[band] = soloFlags[static_cast<size_t> (band)].load();
    }

    static_assert (dsp::MakeRoomAnalyzer::kDisplayPoints == link::kCutProfilePoints);
    // The audio thread writes the cut itself, between blocks: its copy is always whole.
    dsp::MakeRoomAnalyzer::CutDisplay cut;
    engine.readMakeRoomCut (cut);
    std::copy (cut.profile.begin(), cut.profile.end(), status.cutProfile);
    status.deepestCut = cut.deepest;
    status.autoGain = engine.getDisplayAutoGainDb();
    for (int channel = 0; channel < 2; ++channel)
    {
        status.inputPeak[channel] = engine.getDisplayInPeakDb (channel);
        status.outputPeak[channel] = engine.getDisplayOutPeakDb (channel);
    }
    status.hostSampleRate = static_cast<float> (facts.hostSampleRate);
    status.engineSampleRate = static_cast<float> (facts.hostSampleRate * (1 << facts.oversamplingIndex));
    status.reportedLatency = facts.reportedLatency;
    status.sourceSlot = source.getSlot();
    status.alignmentStatus = source.getSyncStatus();
    status.slackMs = source.getSlackMs();
    member.publishStatus (status);
}
} // namespace kelto
