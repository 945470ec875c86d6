// The host log: switched on only by an existing folder, its header lines and note lines, one CSV
// line per block with "none" for an unknown timeline and bypass state 2 for the host's bypass, the
// input peak over the whole block, the Make Room source's columns while following another track,
// and the capture file (only while playing, never for blocks too large to capture).
#include "MessageLoop.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

using zarvo::test::makeSine;
using zarvo::test::ProcessorHarness;

namespace
{
/** A transport that reports neither playing nor a time. */
class SilentPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo {}; }
};

class HostLogFolder : public testing::Test
{
protected:
    HostLogFolder()
    {
        folder.getFile().createDirectory();
        setenv ("KELTO_HOSTLOG", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~HostLogFolder() override { unsetenv ("KELTO_HOSTLOG"); }

    static juce::StringArray csvLines (kelto::KeltoProcessor& processor)
    {
        processor.getHostLog()->flush();
        juce::StringArray lines;
        processor.getHostLog()->getCsvFile().readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    static juce::StringArray blockLines (kelto::KeltoProcessor& processor)
    {
        juce::StringArray blocks;
        for (const auto& line : csvLines (processor))
            if (!line.startsWith ("#") && !line.startsWith ("wall_us"))
                blocks.add (line);
        return blocks;
    }

    static juce::String column (const juce::String& line, int index)
    {
        return juce::StringArray::fromTokens (line, ",", "")[index];
    }

    juce::TemporaryFile folder;
};
} // namespace

TEST (HostLog, NothingWithoutItsFolder)
{
    juce::TemporaryFile missing;
    setenv ("KELTO_HOSTLOG", missing.getFile().getFullPathName().toRawUTF8(), 1);
    kelto::KeltoProcessor processor;
    unsetenv ("KELTO_HOSTLOG");
    EXPECT_EQ (processor.getHostLog(), nullptr);
    EXPECT_FALSE (missing.getFile().exists()); // never created
}

TEST_F (HostLogFolder, WritesHeaderNotesAndOneLinePerBlock)
{
    ProcessorHarness harness;
    ASSERT_NE (harness.processor.getHostLog(), nullptr);
    const auto name = harness.processor.getHostLog()->getCsvFile().getFileName();
    EXPECT_TRUE (name.startsWith ("eq_" + juce::String (getpid()) + "_"));
    EXPECT_EQ (name.length(), juce::String ("eq_" + juce::String (getpid()) + "_01234567.csv").length());

    harness.prepare (48000.0, 512);
    auto block = makeSine (harness.totalChannels(), 512, 440.0, 48000.0);
    for (int i = 0; i < 3; ++i)
        harness.process (block);

    const auto lines = csvLines (harness.processor);
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "# Zarvo EQ host log, one line per processed block. Lines starting with # are notes.");
    EXPECT_TRUE (lines[1].startsWith ("wall_us,counter,n,timeline,playing,"));
    EXPECT_TRUE (lines[1].endsWith (",capture_index,thread"));
    EXPECT_TRUE (lines[2].contains ("host=\"") && lines[2].contains ("version=0.0.0"));

    const auto blocks = blockLines (harness.processor);
    ASSERT_EQ (blocks.size(), 3);
    EXPECT_EQ (column (blocks[1], 1), "512");  // counter before the block
    EXPECT_EQ (column (blocks[1], 2), "512");  // n
    EXPECT_EQ (column (blocks[1], 3), "512");  // timeline
    EXPECT_EQ (column (blocks[1], 4), "1");    // playing
    EXPECT_EQ (column (blocks[1], 25), "512"); // capture_index
    EXPECT_EQ (juce::StringArray::fromTokens (blocks[0], ",", "").size(), 27);

    // The input and a zero source, one pair per frame.
    harness.processor.getHostLog()->flush();
    EXPECT_EQ (harness.processor.getHostLog()->getCaptureFile().getSize(), 3 * 512 * 2 * 4);
}

TEST_F (HostLogFolder, UnknownTimelineHostBypassAndNoCaptureWhileStopped)
{
    ProcessorHarness harness (1);
    SilentPlayHead stopped;
    harness.processor.setPlayHead (&stopped);
    harness.prepare (48000.0, 256);

    auto block = makeSine (1, 256, 440.0, 48000.0);
    juce::MidiBuffer midi;
    harness.processor.processBlock (block, midi);
    harness.processor.processBlockBypassed (block, midi);

    const auto blocks = blockLines (harness.processor);
    ASSERT_EQ (blocks.size(), 2);
    EXPECT_EQ (column (blocks[0], 3), "none");
    EXPECT_EQ (column (blocks[0], 6), "0");
    EXPECT_EQ (column (blocks[1], 6), "2");
    EXPECT_EQ (column (blocks[0], 25), "-1");
    EXPECT_EQ (harness.processor.getHostLog()->getCaptureFile().getSize(), 0);
    harness.processor.setPlayHead (&harness.playHead);
}

TEST_F (HostLogFolder, BlockTooLargeToCaptureIsStillLogged)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 10000);
    auto block = makeSine (harness.totalChannels(), 10000, 440.0, 48000.0);
    harness.process (block);

    const auto blocks = blockLines (harness.processor);
    ASSERT_EQ (blocks.size(), 1);
    EXPECT_EQ (column (blocks[0], 2), "10000");
    EXPECT_EQ (column (blocks[0], 25), "-1");
}

// The peak is the first sample that reaches the block's largest magnitude, searched over the whole
// block: a silent block peaks at its first sample, and one longer than the capture's scratch space
// is still searched to its end.
TEST_F (HostLogFolder, InputPeakCoversTheWholeBlock)
{
    struct Case
    {
        const char* what;
        int n, peakAt;
        float peak;
        const char* peakText;
        const char* indexText;
    };
    const Case cases[] = {
        { "silence", 256, -1, 0.0f, "0.000000", "0" },
        { "peak in the first half", 512, 3, 0.5f, "0.500000", "3" },
        { "peak beyond 16384 samples", 20000, 18000, 0.75f, "0.750000", "18000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness harness;
        harness.prepare (48000.0, c.n);
        juce::AudioBuffer<float> block (harness.totalChannels(), c.n);
        block.clear();
        for (int channel = 0; channel < 2 && c.peakAt >= 0; ++channel)
            block.setSample (channel, c.peakAt, -c.peak);
        harness.process (block);

        const auto blocks = blockLines (harness.processor);
        ASSERT_EQ (blocks.size(), 1);
        EXPECT_EQ (column (blocks[0], 23).toStdString(), c.peakText);
        EXPECT_EQ (column (blocks[0], 24).toStdString(), c.indexText);
    }
}

// While Make Room follows another track, the follower's lines say which slot it reads, how it is
// aligned, where the source's capture stands and where it reads from it.
TEST_F (HostLogFolder, FollowerLogsItsSourceColumns)
{
    ProcessorHarness lead, follower;
    ASSERT_TRUE (lead.processor.isLinked());
    ASSERT_TRUE (follower.processor.isLinked());
    lead.processor.setTrackName ("Vocal");
    follower.processor.setTrackName ("Pad");
    follower.set ("mr_on", 1.0f);
    follower.processor.setMakeRoomSource ("Vocal");
    lead.prepare (48000.0, 512);
    follower.prepare (48000.0, 512);
    // The follower finds its source by name, and the source mirrors the follower's latency.
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] {
        return follower.processor.getSourceSlot() == lead.processor.getLinkSlot()
               && lead.processor.getMirrorLatency() == follower.processor.getLatencyOwn();
    }));

    // Both tracks play the same stretch of the song, the source first.
    constexpr int blocks = 8;
    auto leadBlock = makeSine (lead.totalChannels(), 512, 440.0, 48000.0);
    auto followerBlock = makeSine (follower.totalChannels(), 512, 220.0, 48000.0);
    for (int b = 0; b < blocks; ++b)
    {
        lead.process (leadBlock);
        follower.process (followerBlock);
    }

    enum Column
    {
        wallUs = 0, counter = 1, n = 2, timeline = 3, leadSlot = 14, sync = 15, tapOffset = 16,
        tapMargin = 17, tapLate = 18, leadWritePos = 19, leadRecPos = 20, leadRecTimeline = 21,
        leadRecWallUs = 22
    };
    const auto lines = blockLines (follower.processor);
    ASSERT_EQ (lines.size(), blocks);
    for (int b = 0; b < blocks; ++b)
    {
        SCOPED_TRACE (b);
        const auto value = [&] (Column c) { return column (lines[b], c).getLargeIntValue(); };

        EXPECT_EQ (value (leadSlot), lead.processor.getLinkSlot());
        // The source's latest record is the same moment of the song, and the capture ends after it.
        EXPECT_EQ (value (leadRecTimeline), value (timeline));
        EXPECT_EQ (value (leadWritePos), value (leadRecPos) + value (n));
        EXPECT_GT (value (leadRecWallUs), 0);
        EXPECT_LE (value (leadRecWallUs), value (wallUs));
        // Both started together: the offset leads from this counter to the record's position, no
        // slack is needed, and the window ends the source slack (1024 samples) before the write.
        EXPECT_EQ (value (leadRecPos), value (counter) + value (tapOffset));
        EXPECT_EQ (value (tapLate), 0);
        EXPECT_EQ (value (tapMargin), 1024);
        // The window reaches back before the source's first sample for the first two blocks.
        using kelto::SourceAligner;
        EXPECT_EQ (value (sync), b < 2 ? SourceAligner::incomplete : SourceAligner::timelineAligned);
    }

    // The source itself follows nobody: its columns keep their defaults.
    const auto leadLines = blockLines (lead.processor);
    ASSERT_EQ (leadLines.size(), blocks);
    EXPECT_EQ (column (leadLines[0], 14).toStdString(), "-1");
    EXPECT_EQ (column (leadLines[0], 19).toStdString(), "-1");
    EXPECT_EQ (column (leadLines[0], 21).toStdString(), "none");
}

TEST_F (HostLogFolder, TimerWritesStatusLinesOnlyWhenTheyChange)
{
    ProcessorHarness harness;
    harness.prepare (44100.0, 128);
    harness.processor.setTrackName ("Keys");

    int prepareLines = 0, trackLines = 0;
    const auto countLines = [&] {
        prepareLines = trackLines = 0;
        for (const auto& line : csvLines (harness.processor))
        {
            prepareLines += line.contains ("prepare sample_rate=44100.0 max_block=128 main_channels=2") ? 1 : 0;
            trackLines += line.contains ("track=\"Keys\" slot=" + juce::String (harness.processor.getLinkSlot())
                                         + " make_room=0 source=\"\" source_slot=-1 bypass=0 oversampling=0")
                              ? 1
                              : 0;
        }
        return prepareLines > 0 && trackLines > 0;
    };

    // The housekeeping timer writes the prepare and track lines; a few more of its ticks add nothing.
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil (countLines));
    zarvo::test::runMessageLoopFor (100);
    countLines();
    EXPECT_EQ (prepareLines, 1);
    EXPECT_EQ (trackLines, 1);
}
