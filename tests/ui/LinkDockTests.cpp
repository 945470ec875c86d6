// The session dock: its lanes in order (sum, own, the others in join order) and their rectangles for
// 1, 2 and 33 instances and while unlinked, rebuilding only when the membership changes, the sum
// lane's power sum and dominance for known spectra, how spectra map to columns, the 0.05 s gate on
// data updates, a stopped track decaying toward -120 dB, scrolling limits, hover, click and
// double-click, and the label size of long names.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"
#include "platform/LinkClock.h"
#include "ui/LinkDock.h"
#include "ui/widgets/FontSet.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace kelto;
using kelto::ui::DockLanes;
using kelto::ui::LinkDock;
using zarvo::test::mouseEvent;

namespace
{
constexpr float kTolerance = 0.01f;

// A track of another process: a slot with a name and a colour, and no audio of its own.
struct OtherTrack
{
    OtherTrack (std::shared_ptr<link::LinkBus> bus, const juce::String& name, std::uint32_t colour)
    {
        member.open (std::move (bus));
        member.publishTrackName (name, false);
        member.publishColour (colour);
    }

    int slot() const { return member.getSlot(); }

    link::LinkMember member;
};

using Spectrum = std::function<float (double hertz)>;

class LinkDockTest : public testing::Test
{
protected:
    /** The dock of the given processor (the fixture's own by default) at the dock's design size, on
        the fixture's clock. */
    void makeDock (int width = 546, int height = 760, KeltoProcessor* processor = nullptr)
    {
        stampHeartbeats (platform::linkClockMicros()); // a new dock first lists the session on the link clock
        dock.reset();
        view = std::make_unique<view::EqView> (processor != nullptr ? *processor : *own);
        dock = std::make_unique<LinkDock> (*view);
        dock->setClock ([this] { return now; });
        dock->setSize (width, height);
    }

    /** Closes the dock and its view where a test's own processors go: a view never outlives its processor,
        as an editor never outlives its plug-in. */
    struct ClosesDock
    {
        LinkDockTest& test;
        ~ClosesDock()
        {
            test.dock.reset();
            test.view.reset();
        }
    };

    OtherTrack& addTrack (const juce::String& name, std::uint32_t colour = 0xff3fa7e0)
    {
        others.push_back (std::make_unique<OtherTrack> (region.bus(), name, colour));
        return *others.back();
    }

    /** What a track publishes after a block: its post spectrum (level by the point's centre
        frequency), stamped now. */
    void publish (int slot, const Spectrum& level)
    {
        auto& record = region.slot (slot);
        for (int k = 0; k < link::kSpectrumPoints; ++k)
            record.spectra.post[k] = level (10.0 * std::pow (3000.0, (k + 0.5) / link::kSpectrumPoints));
        record.spectra.publishedAt = (std::uint64_t) now;
        record.spectra.publication += 1;
        record.spectraSequence += 2;
        record.lastBlockTime = (std::uint64_t) now;
    }

    /** A track publishing the same spectrum before each of a number of dock updates. */
    void play (int slot, const Spectrum& level, int updates)
    {
        for (int i = 0; i < updates; ++i)
        {
            publish (slot, level);
            tick();
        }
    }

    /** 50 ms later every instance is still alive, and the dock updates once. */
    void tick (std::int64_t step = 50000)
    {
        now += step;
        stampHeartbeats (now);
        dock->timerCallback();
    }

    /** Every instance's heartbeat, as its timer would stamp it. No message loop runs in these tests,
        so the processors' own timers do not, and making them can take seconds on a busy machine. */
    void stampHeartbeats (std::int64_t time)
    {
        for (int slot = 0; slot < link::kSlotCount; ++slot)
            if (region.slot (slot).owner != 0)
                region.slot (slot).heartbeat = (std::uint64_t) time;
    }

    /** The view judges who is alive on the link clock, not the fixture's: stamps every heartbeat
        with the present (or the fixture's time, if that is ahead), however long the test has run. */
    void keepEveryoneAliveForTheView()
    {
        now = std::max (now, platform::linkClockMicros());
        tick (0);
    }

    std::vector<int> laneSlots() const
    {
        std::vector<int> slots;
        for (int i = 0; i < dock->getLanes().size(); ++i)
            slots.push_back (dock->getLanes()[i].slot);
        return slots;
    }

    /** Lets every processor's timer publish its name and colour. */
    void publishIdentities (const std::vector<KeltoProcessor*>& processors)
    {
        ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] {
            for (auto* processor : processors)
                if (region.bus()->slotTrackName (processor->getLinkSlot()).isEmpty())
                    return false;
            return true;
        }));
    }

    int laneOfSlot (int slot) const
    {
        for (int i = 0; i < dock->getLanes().size(); ++i)
            if (dock->getLanes()[i].slot == slot)
                return i;
        return -1;
    }

    float valueAt (int lane, double hertz) const
    {
        const auto& lanes = dock->getLanes();
        return lanes[lane].values[(size_t) columnAt (hertz)];
    }

    int columnAt (double hertz) const
    {
        const auto n = dock->getLanes().getColumnCount();
        return juce::jlimit (0, n - 1, (int) std::floor (n * std::log (hertz / 20.0) / std::log (1000.0)));
    }

    zarvo::test::TestRegion region;
    std::int64_t now = platform::linkClockMicros();
    std::unique_ptr<KeltoProcessor> own = std::make_unique<KeltoProcessor> (region.bus());
    std::vector<std::unique_ptr<OtherTrack>> others;
    std::unique_ptr<view::EqView> view;
    std::unique_ptr<LinkDock> dock;
};

void expectRect (juce::Rectangle<float> actual, float x, float y, float w, float h)
{
    EXPECT_NEAR (actual.getX(), x, kTolerance);
    EXPECT_NEAR (actual.getY(), y, kTolerance);
    EXPECT_NEAR (actual.getWidth(), w, kTolerance);
    EXPECT_NEAR (actual.getHeight(), h, kTolerance);
}

const juce::String aloneHint = "ADD ZARVO EQ TO ANOTHER TRACK AND IT APPEARS HERE";
} // namespace

//==============================================================================
TEST_F (LinkDockTest, OneInstanceShowsTheSumAndItsOwnLaneFillingTheHeight)
{
    makeDock();
    EXPECT_EQ (laneSlots(), (std::vector<int> { -1, own->getLinkSlot() }));
    EXPECT_EQ (dock->getLanes()[0].name, "ALL");
    EXPECT_TRUE (dock->getLanes()[1].self);
    EXPECT_EQ (dock->getHint(), aloneHint);

    // A = 700, one track lane: c = 693 / 3.6, d = 2.6 c.
    expectRect (dock->getLaneBounds (0), 78.0f, 34.0f, 454.0f, 500.5f);
    expectRect (dock->getLaneBounds (1), 78.0f, 541.5f, 454.0f, 192.5f);
    EXPECT_EQ (dock->getLayout().maxScroll, 0.0f);
}

TEST_F (LinkDockTest, TwoInstancesShowTheOwnTrackFirstAndTheClickHint)
{
    auto second = std::make_unique<KeltoProcessor> (region.bus());
    const ClosesDock closes { *this };
    publishIdentities ({ own.get(), second.get() });
    makeDock (546, 760, second.get());

    EXPECT_EQ (laneSlots(), (std::vector<int> { -1, second->getLinkSlot(), own->getLinkSlot() }))
        << "the own track comes first even though it joined last";
    EXPECT_EQ (dock->getLanes()[2].name, own->getTrackName());
    EXPECT_EQ (dock->getLanes()[2].colour.getARGB(), own->getTrackColour());
    EXPECT_EQ (dock->getHint(),
               juce::String (juce::CharPointer_UTF8 ("CLICK: SHOW IN YOUR GRAPH   \xc2\xb7   DOUBLE-CLICK: MIX THAT TRACK")));

    // Two track lanes fill the height exactly: c = 686 / 4.6.
    const float c = 686.0f / 4.6f, d = 2.6f * c;
    expectRect (dock->getLaneBounds (0), 78.0f, 34.0f, 454.0f, d);
    expectRect (dock->getLaneBounds (1), 78.0f, 34.0f + d + 7.0f, 454.0f, c);
    expectRect (dock->getLaneBounds (2), 78.0f, 34.0f + d + 14.0f + c, 454.0f, c);
    EXPECT_NEAR (dock->getLaneBounds (2).getBottom(), 734.0f, kTolerance);
    EXPECT_EQ (dock->getLayout().maxScroll, 0.0f);
}

TEST_F (LinkDockTest, ThirtyThreeInstancesFillTheSessionAndTheLastRunsAlone)
{
    std::vector<std::unique_ptr<KeltoProcessor>> more;
    for (int i = 1; i < 33; ++i)
    {
        more.push_back (std::make_unique<KeltoProcessor> (region.bus()));
        stampHeartbeats (platform::linkClockMicros()); // so that the 33rd finds no stale slot to take
    }
    const ClosesDock closes { *this };

    auto& fifth = *more[3];
    ASSERT_EQ (fifth.getLinkSlot(), 4);
    makeDock (546, 760, &fifth);

    std::vector<int> expected { -1, 4 };
    for (int slot = 0; slot < 32; ++slot)
        if (slot != 4)
            expected.push_back (slot);
    EXPECT_EQ (laneSlots(), expected);

    // Thirty-two track lanes are raised to 54 px under a 210 px sum lane and scroll.
    EXPECT_NEAR (dock->getLayout().trackHeight, 54.0f, kTolerance);
    EXPECT_NEAR (dock->getLayout().sumHeight, 210.0f, kTolerance);
    EXPECT_NEAR (dock->getLayout().maxScroll, 61.0f * 32.0f - 7.0f - 483.0f, kTolerance);
    expectRect (dock->getLayout().viewport, 14.0f, 251.0f, 518.0f, 483.0f);

    auto& last = *more.back();
    ASSERT_FALSE (last.isLinked()) << "all 32 slots are taken";
    makeDock (546, 760, &last);
    EXPECT_EQ (laneSlots(), (std::vector<int> { -1, -2 }));
    EXPECT_EQ (dock->getLanes()[1].name, "Track 1");
    EXPECT_EQ (dock->getHint(), aloneHint);
}

TEST_F (LinkDockTest, LanesFollowJoinOrderNotSlotOrder)
{
    auto first = std::make_unique<KeltoProcessor> (region.bus()); // slot 1, after the fixture's own
    auto& later = addTrack ("Later");
    first.reset();
    auto& latest = addTrack ("Latest"); // takes the freed slot 1 with a newer instance number
    ASSERT_EQ (latest.slot(), 1);

    makeDock();
    EXPECT_EQ (laneSlots(), (std::vector<int> { -1, own->getLinkSlot(), later.slot(), latest.slot() }));
}

TEST_F (LinkDockTest, NotLinkedShowsTheOwnLaneFlatWithTheHostsName)
{
    auto alone = zarvo::test::makeUnlinkedProcessor();
    const ClosesDock closes { *this };
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Bass";
    alone->updateTrackProperties (properties);
    makeDock (546, 760, alone.get());

    for (int i = 0; i < 5; ++i)
        tick();

    ASSERT_EQ (laneSlots(), (std::vector<int> { -1, -2 }));
    EXPECT_EQ (dock->getLanes()[1].name, "Bass");
    EXPECT_EQ (dock->getHint(), aloneHint);
    for (int lane = 0; lane < 2; ++lane)
    {
        for (const auto value : dock->getLanes()[lane].values)
            ASSERT_EQ (value, -200.0f);
        EXPECT_TRUE (dock->getLanes()[lane].history.empty()) << "no ridge is drawn";
    }
}

TEST_F (LinkDockTest, LanesAreRebuiltOnlyWhenTheMembershipChanges)
{
    auto& vocal = addTrack ("Vocal");
    makeDock();
    const auto lane = laneOfSlot (vocal.slot());
    play (vocal.slot(), [] (double) { return -30.0f; }, 20);
    ASSERT_EQ (dock->getLanes()[lane].history.size(), 18u);

    // A name written without telling the session is not picked up...
    std::strcpy (region.slot (vocal.slot()).name, "Quiet");
    tick();
    EXPECT_EQ (dock->getLanes()[lane].name, "Vocal");

    // ...until the membership changes; the lanes that stay keep what they showed.
    auto& pad = addTrack ("Pad");
    tick();
    EXPECT_EQ (laneSlots(), (std::vector<int> { -1, own->getLinkSlot(), vocal.slot(), pad.slot() }));
    EXPECT_EQ (dock->getLanes()[lane].name, "Quiet");
    EXPECT_EQ (dock->getLanes()[lane].history.size(), 18u);
    EXPECT_NEAR (valueAt (lane, 1000.0), -30.0f, 0.5f);
    EXPECT_EQ (dock->getLanes()[3].history.size(), 1u) << "the new lane starts from nothing";
}

//==============================================================================
TEST_F (LinkDockTest, TheSumLaneAddsPowersAndTakesTheColourOfADominantTrack)
{
    auto& flat = addTrack ("Flat", 0xff3fa7e0);
    auto& bright = addTrack ("Bright", 0xffd94040);
    makeDock();

    // Equal at -40 dB below 1 kHz; above it the bright track is 20 dB louder.
    for (int i = 0; i < 40; ++i)
    {
        publish (flat.slot(), [] (double) { return -40.0f; });
        publish (bright.slot(), [] (double hz) { return hz < 1000.0 ? -40.0f : -20.0f; });
        tick();
    }

    const auto& dominance = dock->getLanes().getDominance().front();
    const struct
    {
        double hertz;
        float sumDb;
        int dominant;
    } cases[] = {
        { 50.0, -36.99f, -1 },   // two equal tracks: neither holds more than 60 %
        { 300.0, -36.99f, -1 },
        { 3000.0, -19.96f, laneOfSlot (bright.slot()) },
        { 15000.0, -19.96f, laneOfSlot (bright.slot()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hertz);
        EXPECT_NEAR (valueAt (0, c.hertz), c.sumDb, 0.02f);
        EXPECT_EQ (dominance[(size_t) columnAt (c.hertz)], c.dominant);
    }

    // The newest sum curve is drawn in the bright track's colour where it dominates, grey elsewhere.
    const auto image = zarvo::test::snapshot (*dock);
    const auto sum = dock->getLaneBounds (0);
    const auto curveColourAt = [&] (double hertz, float level) {
        const auto n = dock->getLanes().getColumnCount();
        const auto column = columnAt (hertz) / 2 * 2; // a drawn point
        const auto x = sum.getX() + ((float) column + 0.5f) * sum.getWidth() / (float) n;
        const auto height = std::pow ((level + 84.0f) / 66.0f, 1.6f) * 0.62f * sum.getHeight();
        const auto y = sum.getBottom() - 6.0f - height;
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
    };

    const auto dominated = curveColourAt (5000.0, -19.96f);
    EXPECT_GT (dominated.getRed(), dominated.getBlue() + 80) << dominated.toDisplayString (true);
    const auto grey = curveColourAt (200.0, -36.99f);
    EXPECT_LT (std::abs (grey.getRed() - grey.getBlue()), 12) << grey.toDisplayString (true);
    EXPECT_GT (grey.getBrightness(), 0.25f) << grey.toDisplayString (true);
}

TEST_F (LinkDockTest, ANarrowDockKeepsEveryPeakItsColumnsSpan)
{
    auto& comb = addTrack ("Comb");
    const auto alternating = [] (double hz) {
        const auto point = (int) std::floor (320.0 * std::log (hz / 10.0) / std::log (3000.0));
        return point % 2 == 0 ? -20.0f : -100.0f;
    };

    // 454 columns are finer than the spectrum and read between its points; 64 columns each span
    // several points and keep the loudest.
    for (const int width : { 546, 156 })
    {
        SCOPED_TRACE (width);
        makeDock (width, 760);
        play (comb.slot(), alternating, 40);

        const auto& values = dock->getLanes()[laneOfSlot (comb.slot())].values;
        const auto quietest = *std::min_element (values.begin(), values.end());
        if (width == 156)
            EXPECT_NEAR (quietest, -20.0f, 0.01f);
        else
            EXPECT_LT (quietest, -40.0f);
    }
}

TEST_F (LinkDockTest, DataUpdatesWaitFiftyMillisecondsAfterTheLastOne)
{
    auto& vocal = addTrack ("Vocal");
    makeDock();
    publish (vocal.slot(), [] (double) { return -30.0f; });
    const auto& history = [&]() -> const auto& { return dock->getLanes()[laneOfSlot (vocal.slot())].history; };

    const struct
    {
        std::int64_t step;
        size_t updates;
    } steps[] = { { 0, 1 }, { 33000, 1 }, { 16999, 1 }, { 1, 2 }, { 49999, 2 }, { 1, 3 } };

    for (const auto& step : steps)
    {
        tick (step.step);
        EXPECT_EQ (history().size(), step.updates) << "after " << step.step << " us more";
    }
}

TEST_F (LinkDockTest, ATrackThatStoppedDecaysTowardMinus120AndShowsIdle)
{
    auto& vocal = addTrack ("Vocal");
    makeDock();
    const auto lane = laneOfSlot (vocal.slot());
    play (vocal.slot(), [] (double) { return -30.0f; }, 40);
    ASSERT_NEAR (valueAt (lane, 1000.0), -30.0f, 0.01f);
    ASSERT_TRUE (dock->getLanes()[lane].active);

    // Its last spectrum is exactly 0.4 s old: still live.
    publish (vocal.slot(), [] (double) { return -30.0f; });
    tick (400000);
    EXPECT_NEAR (valueAt (lane, 1000.0), -30.0f, 0.01f);

    // A microsecond older it is dead: 45 % of the way to -120 dB per update, and idle.
    publish (vocal.slot(), [] (double) { return -30.0f; });
    tick (400001);
    EXPECT_NEAR (valueAt (lane, 1000.0), -30.0f - 90.0f * 0.45f, 0.01f);
    EXPECT_FALSE (dock->getLanes()[lane].active);

    for (int i = 0; i < 60; ++i)
        tick();
    for (const auto value : dock->getLanes()[lane].values)
    {
        ASSERT_GE (value, -120.0f);
        ASSERT_LT (value, -119.9f);
    }
}

//==============================================================================
TEST_F (LinkDockTest, TwentyTrackLanesScrollNinetyPixelsANotchUpTo730)
{
    for (int i = 0; i < 19; ++i)
        addTrack ("Track " + juce::String (i + 2));
    makeDock();
    ASSERT_EQ (dock->getLanes().size(), 21);

    EXPECT_NEAR (dock->getLayout().trackHeight, 54.0f, kTolerance);
    EXPECT_NEAR (dock->getLayout().sumHeight, 210.0f, kTolerance);
    EXPECT_NEAR (dock->getLayout().maxScroll, 730.0f, kTolerance);

    juce::MouseWheelDetails notch {};
    const auto wheel = [&] (float deltaY) {
        notch.deltaY = deltaY;
        dock->mouseWheelMove (mouseEvent (*dock, { 300.0f, 400.0f }), notch);
        return dock->getScroll();
    };

    EXPECT_FLOAT_EQ (wheel (-1.0f), 90.0f);
    EXPECT_FLOAT_EQ (wheel (-1.0f), 180.0f);
    for (int i = 0; i < 10; ++i)
        wheel (-1.0f);
    EXPECT_FLOAT_EQ (dock->getScroll(), 730.0f);
    EXPECT_FLOAT_EQ (wheel (1.0f), 640.0f);
    EXPECT_FLOAT_EQ (wheel (20.0f), 0.0f);

    // Scrolled by 90: lane 2 now straddles the viewport's top edge at y = 251; lane 1 is out of
    // reach there, and the sum lane above is hit as before.
    wheel (-1.0f);
    EXPECT_EQ (dock->laneAt ({ 300.0f, 252.0f }), 2);
    EXPECT_EQ (dock->laneAt ({ 20.0f, 252.0f }), 2) << "the label column counts";
    EXPECT_EQ (dock->laneAt ({ 13.0f, 252.0f }), -1);
    EXPECT_EQ (dock->laneAt ({ 300.0f, 240.0f }), 0);
    EXPECT_EQ (dock->laneAt ({ 300.0f, 248.0f }), -1) << "the gap under the sum lane";

    // The scroll bar: a track right of the viewport, the thumb a ninth of the way down.
    const auto image = zarvo::test::snapshot (*dock);
    const auto background = ui::Palette::background.getARGB();
    EXPECT_NE (image.getPixelAt (536, 700).getARGB(), background) << "the scroll bar's track";
    EXPECT_EQ (image.getPixelAt (536, 30).getARGB(), background) << "nothing above the viewport";
}

TEST_F (LinkDockTest, AShortDockWithOneTrackLaneDoesNotScroll)
{
    // A dock too short for a 54 px lane under the 120 px sum lane has nothing to scroll to.
    makeDock (546, 260);
    EXPECT_NEAR (dock->getLayout().trackHeight, 54.0f, kTolerance);
    EXPECT_NEAR (dock->getLayout().sumHeight, 120.0f, kTolerance);
    EXPECT_EQ (dock->getLayout().maxScroll, 0.0f);
}

//==============================================================================
TEST_F (LinkDockTest, HoverClickAndDoubleClickShowAndMixOtherTracks)
{
    auto other = std::make_unique<KeltoProcessor> (region.bus());
    const auto slot = other->getLinkSlot();
    link::ParameterBlock published {};
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil (
        [&] { return region.bus()->readParameters (slot, published) && published.count > 0; }))
        << "the other track publishes its parameters from its timer";

    makeDock();
    dock->setClock (platform::linkClockMicros);
    int changes = 0;
    dock->onDockChanged = [&] { ++changes; };
    ASSERT_EQ (laneOfSlot (slot), 2);

    const auto centreOf = [&] (int lane) { return dock->getLaneBounds (lane).getCentre(); };
    const auto labelOf = [&] (int lane) { return juce::Point<float> (20.0f, centreOf (lane).y); };
    const auto press = [&] (int lane, int clicks) { dock->mouseDown (mouseEvent (*dock, centreOf (lane), {}, clicks)); };
    const auto doubleClick = [&] (int lane) {
        press (lane, 1);
        press (lane, 2);
        dock->mouseDoubleClick (mouseEvent (*dock, centreOf (lane), {}, 2));
    };

    // Hover: only other tracks' lanes tell the graph.
    dock->mouseMove (mouseEvent (*dock, labelOf (2)));
    EXPECT_EQ (dock->getHoveredLane(), 2);
    EXPECT_EQ (view->hoveredTrack, slot);
    dock->mouseMove (mouseEvent (*dock, centreOf (1)));
    EXPECT_EQ (dock->getHoveredLane(), 1);
    EXPECT_EQ (view->hoveredTrack, -1);
    dock->mouseMove (mouseEvent (*dock, centreOf (2)));
    dock->mouseExit (mouseEvent (*dock, { 600.0f, 10.0f }));
    EXPECT_EQ (dock->getHoveredLane(), -1);
    EXPECT_EQ (view->hoveredTrack, -1);

    // A click shows or hides another track; the own lane and the sum lane do nothing.
    press (2, 1);
    EXPECT_TRUE (view->isTrackShown (slot));
    EXPECT_EQ (changes, 1);
    press (2, 1);
    EXPECT_FALSE (view->isTrackShown (slot));
    press (1, 1);
    press (0, 1);
    EXPECT_EQ (changes, 2);

    // A double-click mixes that track, leaving what the graph shows as it was.
    doubleClick (2);
    EXPECT_EQ (view->getTarget(), slot);
    EXPECT_EQ (changes, 4);
    view->setTarget (-1);
    EXPECT_FALSE (view->isTrackShown (slot));
    doubleClick (2);
    ASSERT_EQ (view->getTarget(), slot);

    // A click on the mixed track changes nothing; double-clicking it again returns to the own EQ.
    press (2, 1);
    EXPECT_EQ (changes, 6);
    doubleClick (2);
    EXPECT_EQ (view->getTarget(), -1);
    EXPECT_FALSE (view->isTrackShown (slot));

    // The own lane always returns to the own EQ; the sum lane ignores double-clicks.
    doubleClick (2);
    ASSERT_EQ (view->getTarget(), slot);
    dock->mouseDoubleClick (mouseEvent (*dock, centreOf (0), {}, 2));
    EXPECT_EQ (view->getTarget(), slot);
    doubleClick (1);
    EXPECT_EQ (view->getTarget(), -1);
}

TEST (LinkDockLabels, LongNamesShrinkInHalfStepsDownTo6Point5)
{
    const struct
    {
        const char* name;
        bool sum;
        float size;
    } cases[] = {
        { "ALL", true, 9.0f },
        { "BASS", false, 8.5f },
        { "A VERY LONG TRACK NAME INDEED", false, 6.5f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LinkDock::nameFontSize (c.name, c.sum), c.size) << c.name;

    // A name too wide for 8.5 gets the largest size below it that fits the 45 px box.
    const juce::String name = "DRUM BUS";
    const auto size = LinkDock::nameFontSize (name, false);
    EXPECT_LT (size, 8.5f);
    EXPECT_LE (ui::labelFont (size).getStringWidthFloat (name), 45.0f);
    EXPECT_GT (ui::labelFont (size + 0.5f).getStringWidthFloat (name), 45.0f);
}

//==============================================================================
namespace
{
// A falling spectrum with a bump: level at a frequency for a track with its own tilt and peak.
Spectrum shaped (float base, double peakHz, float peakDb)
{
    return [=] (double hz) {
        const auto octaves = std::log2 (hz / 100.0);
        const auto fromPeak = std::log2 (hz / peakHz);
        return base - 3.0f * (float) octaves + peakDb * (float) std::exp (-fromPeak * fromPeak * 2.0);
    };
}
} // namespace

// The dock in its states, kept under the build folder: the sum coloured by a dominant track, the
// own lane with YOU, the Make Room source with ROOM, a track shown over the graph (marker bar), a
// hovered lane, an idle track, and then the mixed track's outline; at scales 1 and 2.
TEST_F (LinkDockTest, PicturesOfTheDockInItsStates)
{
    own->setTrackName ("Lead");
    auto vocal = std::make_unique<KeltoProcessor> (region.bus());
    vocal->setTrackName ("Vocal");
    auto& bass = addTrack ("Bass", 0xffe0a040);
    auto& keys = addTrack ("Keys", 0xff8b6ce0);
    addTrack ("Idle Pad", 0xff4fd1c5);
    own->getParameterTree().getParameter ("mr_on")->setValueNotifyingHost (1.0f);
    own->setMakeRoomSource ("Vocal");
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return own->getSourceSlot() == vocal->getLinkSlot(); }));
    link::ParameterBlock published {};
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return region.bus()->readParameters (vocal->getLinkSlot(), published); }));

    makeDock();
    now = platform::linkClockMicros();
    for (int i = 0; i < 30; ++i)
    {
        const auto wobble = (float) (i % 5);
        publish (own->getLinkSlot(), shaped (-40.0f - wobble, 2500.0, 14.0f));
        publish (vocal->getLinkSlot(), shaped (-34.0f + wobble, 900.0, 18.0f));
        publish (bass.slot(), shaped (-26.0f, 70.0, 16.0f - wobble));
        publish (keys.slot(), shaped (-44.0f, 5000.0, 10.0f + wobble));
        tick();
    }

    const auto bassLane = laneOfSlot (bass.slot());
    view->toggleTrackShown (bass.slot());
    dock->mouseMove (mouseEvent (*dock, dock->getLaneBounds (laneOfSlot (keys.slot())).getCentre()));

    auto image = zarvo::test::snapshot (*dock);
    zarvo::test::keepPicture (image, "dock-states.png");
    zarvo::test::keepPicture (zarvo::test::snapshot (*dock, 2.0f), "dock-states-scale-2.png");

    // The marker bar of the shown track is its colour at 0.9 over the lane's well.
    const auto bassBounds = dock->getLaneBounds (bassLane);
    const auto marker = image.getPixelAt ((int) bassBounds.getX() + 4, (int) bassBounds.getCentreY());
    const auto expected = ui::Palette::well.overlaidWith (juce::Colour (0xffe0a040).withAlpha (0.9f));
    EXPECT_NEAR (marker.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (marker.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (marker.getBlue(), expected.getBlue(), 3);

    // Mixing the vocal track outlines its lane in its colour, 1.6 px wide.
    const auto vocalLane = laneOfSlot (vocal->getLinkSlot());
    keepEveryoneAliveForTheView(); // the pictures may have taken seconds
    dock->mouseDoubleClick (mouseEvent (*dock, dock->getLaneBounds (vocalLane).getCentre(), {}, 2));
    ASSERT_EQ (view->getTarget(), vocal->getLinkSlot());
    dock->mouseExit (mouseEvent (*dock, {}));
    image = zarvo::test::snapshot (*dock);
    zarvo::test::keepPicture (image, "dock-mixing.png");
    const auto vocalBounds = dock->getLaneBounds (vocalLane);
    const auto outline = image.getPixelAt ((int) vocalBounds.getCentreX(), (int) std::floor (vocalBounds.getY()));
    EXPECT_GT (outline.getBrightness(), 0.3f) << outline.toDisplayString (true);
}
