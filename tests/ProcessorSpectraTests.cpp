// An instance computes and publishes the link's spectra only while an editor of some live instance of
// its session is open, its own or another's; an editor flag left behind by an instance that stopped
// answering does not count. Its own display spectra are fed only while a view reads them.
#include "MessageLoop.h"
#include "link/LinkMember.h"
#include "link/TestRegion.h"
#include "platform/LinkClock.h"
#include "plugin/KeltoProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kelto;
using zarvo::test::TestRegion;

namespace
{
void tick() { zarvo::test::runMessageLoopFor (60); }

/** Runs the instances' timers until the track sees the session's editors as open or closed. */
bool waitForSessionEditor (const KeltoProcessor& processor, bool open)
{
    return zarvo::test::runMessageLoopUntil ([&] { return processor.isSessionEditorOpen() == open; });
}

/** A prepared instance on the test's region, playing a 1 kHz sine at -6 dB. */
struct Track
{
    explicit Track (std::shared_ptr<link::LinkBus> bus) : processor (std::move (bus))
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    void play (int blocks)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b, position += 512)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                                * static_cast<double> (position + i) / 48000.0)));
            processor.processBlock (block, midi);
        }
    }

    /** How many spectra this instance has published so far, and its post spectrum at 1 kHz. */
    std::pair<int, float> published()
    {
        link::SpectraBlock spectra {};
        EXPECT_TRUE (processor.getLinkMember().getBus()->readSpectra (processor.getLinkSlot(), spectra));
        const auto point = static_cast<int> (std::floor (link::kSpectrumPoints * std::log (100.0) / std::log (3000.0)));
        return { spectra.publication, spectra.post[point] };
    }

    KeltoProcessor processor;
    std::int64_t position = 0;
};
} // namespace

TEST (LinkSpectra, PublishedOnlyWhileAnEditorOfTheSessionIsOpen)
{
    TestRegion region;
    Track track (region.bus()), other (region.bus());
    ASSERT_TRUE (track.processor.isLinked());
    ASSERT_TRUE (other.processor.isLinked());
    tick();

    track.play (40);
    EXPECT_FALSE (track.processor.isSessionEditorOpen());
    EXPECT_EQ (track.published().first, 0) << "nobody looks";

    // Another instance's editor opens: spectra within a hop and the transforms after it.
    other.processor.setEditorOpen (true);
    ASSERT_TRUE (waitForSessionEditor (track.processor, true));
    track.play (6);
    const auto [publications, level] = track.published();
    EXPECT_GE (publications, 1);
    EXPECT_NEAR (level, -6.02f, 1.0f);

    // It closes: no more.
    other.processor.setEditorOpen (false);
    ASSERT_TRUE (waitForSessionEditor (track.processor, false));
    const int stopped = track.published().first;
    track.play (24);
    EXPECT_EQ (track.published().first, stopped);

    // The instance's own editor counts as well.
    track.processor.setEditorOpen (true);
    ASSERT_TRUE (waitForSessionEditor (track.processor, true));
    track.play (8);
    EXPECT_GT (track.published().first, stopped);
}

TEST (LinkSpectra, AnEditorOfAnInstanceThatStoppedAnsweringDoesNotCount)
{
    TestRegion region;
    Track track (region.bus());
    link::LinkMember ghost;
    ASSERT_TRUE (ghost.open (region.bus()));
    ghost.setFlag (link::kFlagEditorOpen, true);

    ASSERT_TRUE (waitForSessionEditor (track.processor, true));

    // Its heartbeat is three seconds old, as if its process hung or died.
    region.slot (ghost.getSlot()).heartbeat = static_cast<std::uint64_t> (platform::linkClockMicros() - 3000000);
    ASSERT_TRUE (waitForSessionEditor (track.processor, false));
    track.play (40);
    EXPECT_EQ (track.published().first, 0);
}

TEST (OwnSpectra, FedOnlyWhileAViewReadsThem)
{
    TestRegion region;
    Track track (region.bus());
    auto& analyzer = track.processor.getAnalyzer();

    // Played to with nobody reading, the first reader finds nothing waiting: no stale frame.
    track.play (40);
    analyzer.addReader();
    analyzer.update (1, 0.02);
    EXPECT_FALSE (analyzer.hasSignal (1));

    track.play (20);
    analyzer.update (1, 0.02);
    EXPECT_TRUE (analyzer.hasSignal (1));

    // Gone again: the queues stay as they were.
    analyzer.removeReader();
    const int before = analyzer.samplesSinceFrame (1);
    track.play (1);
    analyzer.update (1, 0.02);
    EXPECT_EQ (analyzer.samplesSinceFrame (1), before);
}
