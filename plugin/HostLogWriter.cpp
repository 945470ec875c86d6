/*
 * Turns the processor's state into log entries along two paths. The audio thread asks for a record
 * of numbers per block, while the message thread compares the current state with what it last
 * logged and writes text lines for the differences. The two meet in the log object, which stays
 * null when it could not be created, and then writeLines does nothing.
 */
#include "HostLogWriter.h"

#include "BuildInfo.h"
#include "KeltoProcessor.h"
#include "platform/LinkClock.h"
#include "platform/ProcessInfo.h"

namespace kelto
{
void HostLogWriter::open (KeltoProcessor& processor)
{
    auto& member = processor.getLinkMember();
    // Without an active link there is no token, so a random number tells this instance's log from
    // others.
    const auto identifier = member.isActive() ? member.getToken()
                                              : static_cast<std::uint64_t> (juce::Random::getSystemRandom().nextInt64());
    log = diag::HostLog::create (identifier);
    if (log == nullptr)
        return;

    const auto build = buildInfo();
    log->note (juce::String ("host=\"") + juce::PluginHostType().getHostDescription() + "\" wrapper="
               + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType) + " version=" + build.version
               + " git=" + build.commit + " exe=\"" + juce::String (platform::executableName())
               + "\" pid=" + juce::String (platform::processId()) + " slot=" + juce::String (processor.getLinkSlot())
               + " lead_mirror=" + (processor.isLeadMirrorOn() ? "1" : "0"));
}

diag::HostLogRecord HostLogWriter::makeRecord (const KeltoProcessor& processor, int numSamples,
                                               int bypassState) const noexcept
{
    diag::HostLogRecord record;
    record.wallMicros = static_cast<std::uint64_t> (platform::linkClockMicros());
    record.counter = static_cast<std::uint64_t> (processor.getBlockSampleCounter());
    record.n = numSamples;
    record.maxBlock = processor.getPreparedMaximumBlock();

    // Without a play head or a position the record keeps its default transport fields.
    if (auto* host = processor.getPlayHead())
        if (const auto position = host->getPosition())
        {
            record.playing = position->getIsPlaying() ? 1 : 0;
            // The host's time belongs to the first sample of its whole buffer. For a sub-block
            // that starts 512 samples in, a time of 10000 is recorded as 10512.
            if (const auto time = position->getTimeInSamples())
                record.timeline = *time + processor.getSubBlockOffset();
        }

    const int index = processor.getOversamplingIndex();
    record.nonRealtime = processor.isNonRealtime() ? 1 : 0;
    record.bypass = static_cast<std::uint8_t> (bypassState);
    record.makeRoom = processor.getParameterPointers().isOn (mrOn) ? 1 : 0;
    record.oversampling = static_cast<std::uint8_t> (index);
    record.reportedLatency = processor.getReportedLatency();
    record.ownLatency = processor.getLatencyOwn();
    record.mirrorLatency = processor.getMirrorLatency();
    // The engine counts its latency at the oversampled rate, so it is divided by the factor to
    // give host samples: 4096 at index 2 adds 1024.
    record.engineLatency = juce::roundToInt (processor.getOversamplerLatency())
                           + processor.getEngine().getMakeRoomLatency() / (1 << index);
    return record;
}

void HostLogWriter::writeLines (const KeltoProcessor& processor)
{
    if (log == nullptr)
        return;

    const int generation = prepareGeneration.load();
    // Several prepares between two ticks leave one line, with the values in force at the tick.
    if (generation != loggedPrepareGeneration)
    {
        loggedPrepareGeneration = generation;
        log->note ("prepare sample_rate=" + juce::String (processor.getPreparedSampleRate(), 1)
                   + " max_block=" + juce::String (processor.getPreparedMaximumBlock())
                   + " main_channels=" + juce::String (processor.getMainBusNumInputChannels())
                   + " nonrealtime=" + (processor.isNonRealtime() ? "1" : "0"));
    }

    const int reported = processor.getReportedLatency();
    // The last logged value starts at 0, so an instance that has reported no latency yet writes no
    // line.
    if (reported != loggedLatency)
    {
        loggedLatency = reported;
        log->note ("latency reported=" + juce::String (reported) + " own=" + juce::String (processor.getLatencyOwn())
                   + " mirror=" + juce::String (processor.getMirrorLatency()));
    }

    const auto& pointers = processor.getParameterPointers();
    const auto status = "track=\"" + processor.getTrackName() + "\" slot=" + juce::String (processor.getLinkSlot())
                        + " make_room=" + (pointers.isOn (mrOn) ? "1" : "0") + " source=\""
                        + processor.getMakeRoomSource() + "\" source_slot=" + juce::String (processor.getSourceSlot())
                        + " bypass=" + (pointers.isOn (bypass) ? "1" : "0")
                        + " oversampling=" + juce::String (processor.getOversamplingIndex());
    // The whole line serves as the key: a change in any of its fields writes all of them again, so
    // each status line can be read by itself.
    if (status != lastLoggedStatus)
    {
        lastLoggedStatus = status;
        log->note (status);
    }

    log->flush();
}
} // namespace kelto
