// The other tracks on the graph: their spectra stand still while frozen and fall at the chosen speed
// once a track stops publishing, survive a change of membership, and are looked up by frequency
// range; their tags wrap to a new row (never the first of a row), show and hide on a click and
// open the track on a double-click; a remote view shows neither the own track nor the viewed one
// among the tags; and the Make Room page draws its range even with nothing cut.
#include "CurveTestSupport.h"

#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "ui/OverlayTracks.h"
#include "ui/SpectrumColumns.h"

#include <gtest/gtest.h>

#include <array>

using namespace kelto;
using zarvo::test::GraphFixture;

namespace
{
constexpr float kSilent = -200.0f;

/** Another instance of the session that the test speaks for. */
struct OtherTrack
{
    OtherTrack (zarvo::test::TestRegion& testRegion, const juce::String& name) : region (testRegion)
    {
        EXPECT_TRUE (member.open (region.bus()));
        member.publishTrackName (name, false);
        member.publishColour (0xff33aa77);
    }

    /** A spectra block with every post level at `level`, published `ageMicros` ago. */
    void publish (float level, int publication, std::int64_t ageMicros = 0)
    {
        auto& record = region.slot (member.getSlot());
        ++record.spectraSequence;
        record.spectra.publication = publication;
        record.spectra.publishedAt = (std::uint64_t) (platform::linkClockMicros() - ageMicros);
        std::fill (std::begin (record.spectra.post), std::end (record.spectra.post), level);
        ++record.spectraSequence;
    }

    zarvo::test::TestRegion& region;
    link::LinkMember member;
};

float firstLevel (const ui::OverlayTracks& overlay) { return overlay.tracks().at (0).spectrum[100]; }
} // namespace

TEST (CurveOverlay, FrozenSpectraStandStillAndSilentTracksFallAtTheChosenSpeed)
{
    zarvo::test::TestRegion region;
    OtherTrack other (region, "Bass");
    auto& bus = *region.bus();
    ui::OverlayTracks overlay;
    const auto now = [] { return platform::linkClockMicros(); };

    overlay.follow (bus, -1, now());
    ASSERT_EQ (overlay.tracks().size(), 1u);
    EXPECT_EQ (overlay.tracks()[0].name, "Bass");
    EXPECT_FLOAT_EQ (firstLevel (overlay), kSilent);

    double t = 100.0;
    other.publish (-20.0f, 1);
    overlay.update (bus, t, now(), 6.0f, false);
    EXPECT_FLOAT_EQ (firstLevel (overlay), -20.0f) << "rises at once";

    // Frozen: new data and time both pass it by.
    other.publish (-3.0f, 2);
    overlay.update (bus, t += 0.5, now(), 6.0f, true);
    EXPECT_FLOAT_EQ (firstLevel (overlay), -20.0f);

    // The track stops publishing: at 6 dB/s, -20 dB takes 30 s to reach the floor.
    overlay.update (bus, t += 0.5, now(), 6.0f, false);
    EXPECT_FLOAT_EQ (firstLevel (overlay), -3.0f) << "the block published while frozen is new after it";
    other.publish (-20.0f, 3, 500000); // stale: older than 0.4 s
    for (int tick = 0; tick < 10; ++tick)
        overlay.update (bus, t += 0.5, now(), 6.0f, false);
    EXPECT_FLOAT_EQ (firstLevel (overlay), -33.0f) << "a stale block counts as none";

    other.publish (-20.0f, 4);
    overlay.update (bus, t += 0.5, now(), 6.0f, false);
    ASSERT_FLOAT_EQ (firstLevel (overlay), -20.0f);
    for (int tick = 0; tick < 59; ++tick)
        overlay.update (bus, t += 0.5, now(), 6.0f, false);
    EXPECT_FLOAT_EQ (firstLevel (overlay), -197.0f) << "29.5 s later";
    overlay.update (bus, t += 0.5, now(), 6.0f, false);
    EXPECT_FLOAT_EQ (firstLevel (overlay), kSilent) << "30 s later";

    overlay.update (bus, t += 10.0, now(), 6.0f, false);
    EXPECT_FLOAT_EQ (firstLevel (overlay), kSilent) << "a long gap counts as 0.5 s and stops at the floor";
}

TEST (CurveOverlay, TracksKeepTheirSpectraWhenSomeoneJoins)
{
    zarvo::test::TestRegion region;
    OtherTrack bass (region, "Bass");
    auto& bus = *region.bus();
    ui::OverlayTracks overlay;
    const auto now = platform::linkClockMicros();

    overlay.follow (bus, -1, now);
    bass.publish (-30.0f, 1);
    overlay.update (bus, 1.0, now, 24.0f, false);

    OtherTrack keys (region, "Keys");
    overlay.follow (bus, -1, platform::linkClockMicros());
    ASSERT_EQ (overlay.tracks().size(), 2u);
    EXPECT_EQ (overlay.tracks()[0].name, "Bass");
    EXPECT_FLOAT_EQ (overlay.tracks()[0].spectrum[100], -30.0f);
    EXPECT_EQ (overlay.tracks()[1].name, "Keys");
    EXPECT_FLOAT_EQ (overlay.tracks()[1].spectrum[100], kSilent);

    overlay.follow (bus, keys.member.getSlot(), platform::linkClockMicros());
    EXPECT_EQ (overlay.tracks().size(), 2u) << "the membership did not change: no rebuild";
}

TEST (CurveOverlay, SessionSpectrumLookup)
{
    std::array<float, 320> spectrum;
    for (int k = 0; k < 320; ++k)
        spectrum[(size_t) k] = (float) -k;
    spectrum[200] = 5.0f;
    const auto pointHz = [] (double k) { return 10.0 * std::pow (3000.0, k / 320.0); };
    const auto level = [&spectrum] (double low, double high)
    { return ui::SpectrumColumns::logSpectrumLevel (spectrum.data(), low, high); };

    // A range over several points takes the loudest it touches.
    EXPECT_FLOAT_EQ (level (pointHz (195.2), pointHz (203.7)), 5.0f);
    EXPECT_FLOAT_EQ (level (pointHz (201.6), pointHz (205.0)), -201.0f);
    // A range inside one point: interpolated at its centre, point k standing at k + 0.5.
    EXPECT_NEAR (level (pointHz (100.70), pointHz (100.80)), -100.25f, 1.0e-3f);
    // Ends: the first and last points, and nothing for a range wholly outside.
    EXPECT_FLOAT_EQ (level (5.0, 5.1), 0.0f);
    EXPECT_FLOAT_EQ (level (29900.0, 29910.0), -319.0f);
    EXPECT_FLOAT_EQ (level (40000.0, 60000.0), kSilent);
}

TEST (CurveOverlay, TagsWrapShowHideAndOpenTheirTrack)
{
    GraphFixture f;
    std::vector<std::unique_ptr<OtherTrack>> others;
    const char* names[] = { "A Track Name As Long As The Session Lets Any Name Be, 63 Bytes", "Bass", "Keys", "Pad" };
    for (const auto* name : names)
        others.push_back (std::make_unique<OtherTrack> (f.region, name));
    const std::vector<float> values ((size_t) f.processor->getParameters().size(), 0.0f);
    for (auto& other : others)
        other->member.publishParameters ((int) values.size(), f.processor->getLayoutHash(), values.data());

    auto& graph = f.graph();
    graph.setSize (400, 620); // a narrow graph: the first tag alone is wider than its row
    f.processor->setOverlayOn (true);
    f.tick();
    zarvo::test::snapshot (graph);

    const auto& tracks = graph.getOverlay().tracks();
    ASSERT_EQ (tracks.size(), 4u);
    const float firstRow = graph.getGeometry().y0 + 198.0f + 6.0f - 3.0f;
    EXPECT_FLOAT_EQ (tracks[0].tagBounds.getY(), firstRow);
    EXPECT_FLOAT_EQ (tracks[0].tagBounds.getX(), graph.getGeometry().x0 + 57.0f);
    EXPECT_GT (tracks[0].tagBounds.getRight(), graph.getGeometry().x0 + graph.getGeometry().width - 48.0f)
        << "the first tag of a row stays in it however wide";
    EXPECT_FLOAT_EQ (tracks[1].tagBounds.getY(), firstRow + 22.0f) << "the next one wraps";
    EXPECT_FLOAT_EQ (tracks[1].tagBounds.getX(), graph.getGeometry().x0 + 57.0f);
    EXPECT_FLOAT_EQ (tracks[2].tagBounds.getY(), firstRow + 22.0f);

    // A click hides a shown track and shows it again; a double-click opens it and leaves it shown.
    const int keys = tracks[2].slot;
    const auto onKeys = tracks[2].tagBounds.getCentre();
    EXPECT_EQ (graph.tagAt (onKeys), keys);
    ASSERT_TRUE (f.view().isTrackShown (keys));
    zarvo::test::press (graph, onKeys);
    zarvo::test::release (graph, onKeys);
    EXPECT_FALSE (f.view().isTrackShown (keys));
    zarvo::test::press (graph, onKeys);
    zarvo::test::release (graph, onKeys);
    EXPECT_TRUE (f.view().isTrackShown (keys));

    graph.mouseMove (zarvo::test::mouseEvent (graph, onKeys));
    EXPECT_EQ (f.view().hoveredTrack, keys);
    graph.mouseExit (zarvo::test::mouseEvent (graph, { -5.0f, -5.0f }));
    EXPECT_EQ (f.view().hoveredTrack, -1);

    for (auto& other : others)
        other->member.heartbeat(); // the view opens only a live track; the picture above may take a while
    zarvo::test::doubleClick (graph, onKeys);
    EXPECT_EQ (f.view().getTarget(), keys);
    EXPECT_TRUE (f.view().isRemote());

    // The remote view: the viewed track gets no tag of its own, the own track none at all.
    f.tick();
    zarvo::test::snapshot (graph);
    for (const auto& track : graph.getOverlay().tracks())
    {
        EXPECT_NE (track.slot, f.processor->getLinkSlot());
        EXPECT_EQ (track.tagBounds.isEmpty(), track.slot == keys) << track.name;
    }
}

TEST (CurveOverlay, MakeRoomPageDrawsItsRangeEvenWithNothingCut)
{
    const auto pixelAtLowEdge = [] (int selected)
    {
        GraphFixture f;
        zarvo::test::setPlainValue (*f.processor, "mr_on", 1.0f);
        f.view().setSelectedBand (selected);
        f.tick();
        const auto image = zarvo::test::snapshot (f.graph());
        const int x = (int) f.graph().frequencyToX (f.value ("mr_lo"));
        return image.getPixelAt (x, 120);
    };

    const auto page = pixelAtLowEdge (-2), elsewhere = pixelAtLowEdge (-1);
    EXPECT_GT (page.getRed(), elsewhere.getRed() + 30) << "a violet line at the low edge of the range";
    EXPECT_GT (page.getBlue(), elsewhere.getBlue() + 40) << "a violet line at the low edge of the range";
}
