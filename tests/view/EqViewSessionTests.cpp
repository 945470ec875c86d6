// The view with two real processors on one link, their timers running: the own view works on the
// own processor, a remote view's edits reach the other processor and its changes come back, a new
// view reopens the remembered track (but never another track that took its slot meanwhile),
// closing that track returns the view to the own EQ, which other tracks the graph overlays in
// either overlay mode, and whether undo and redo are possible.
#include "../MessageLoop.h"
#include "../link/TestRegion.h"
#include "view/EqView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace kelto;
using namespace kelto::link;
using namespace kelto::view;
using zarvo::test::runMessageLoopUntil;
using zarvo::test::TestRegion;

namespace
{
float plain (KeltoProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

class EqViewSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (own.isLinked());
        ASSERT_TRUE (other->isLinked());
    }

    TestRegion region;
    KeltoProcessor own{region.bus()};
    std::unique_ptr<KeltoProcessor> other = std::make_unique<KeltoProcessor> (region.bus());
};
} // namespace

TEST_F (EqViewSessionTest, OwnViewWorksOnTheOwnProcessor)
{
    EqView view (own);
    ASSERT_FALSE (view.isRemote());

    view.setParam ("out_gain", -4.5f);
    EXPECT_FLOAT_EQ (plain (own, "out_gain"), -4.5f);
    EXPECT_FLOAT_EQ (view.getParam ("out_gain"), -4.5f);

    const int band = view.addBand (0, 1000.0, 3.0, 2.0);
    ASSERT_EQ (band, 0);
    EXPECT_TRUE (isBandUsed (own.getParameterTree(), 0));
    view.setSolo (0, true);
    EXPECT_TRUE (own.getSoloFlag (0));
    view.setSelectedBand (0);
    EXPECT_EQ (own.getSelectedBand(), 0);
    view.removeBand (0);
    EXPECT_FALSE (view.isBandUsed (0));
    EXPECT_FALSE (own.getSoloFlag (0));
    EXPECT_EQ (own.getSelectedBand(), -1);

    view.setMakeRoomSource (other->getLinkSlot());
    EXPECT_EQ (own.getMakeRoomSource(), other->getTrackName());
    EXPECT_EQ (view.trackName(), own.getTrackName());
    EXPECT_FLOAT_EQ (plain (*other, "out_gain"), 0.0f) << "the other track is not touched";
}

TEST_F (EqViewSessionTest, RemoteEditsRoundTrip)
{
    EqView view (own);
    view.setTarget (other->getLinkSlot());
    ASSERT_TRUE (view.isRemote());

    view.setParam ("out_gain", -6.0f);
    view.setSolo (2, true);
    view.setMakeRoomSource (own.getLinkSlot());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return plain (*other, "out_gain") == -6.0f && other->getSoloFlag (2); }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return other->getMakeRoomSource() == own.getTrackName(); }));
    EXPECT_FLOAT_EQ (plain (own, "out_gain"), 0.0f) << "the own EQ is not touched";

    // A change made on the other track itself (automation, its own editor) comes back.
    auto* gain = other->getParameterTree().getParameter ("out_gain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (3.0f));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (view.getParam ("out_gain") - 3.0f) < 1e-3f; }));
    EXPECT_FLOAT_EQ (plain (*other, "out_gain"), 3.0f) << "mirroring does not echo back";

    view.commitUndoStep();
    view.undo();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return other->canRedo(); }));
}

TEST_F (EqViewSessionTest, NewViewReopensTheRememberedTrack)
{
    {
        EqView first (own);
        first.setTarget (other->getLinkSlot());
        ASSERT_TRUE (first.isRemote());
    }
    EqView second (own);
    EXPECT_EQ (second.getTarget(), other->getLinkSlot());
    EXPECT_TRUE (second.isSynced());
}

// The remembered track closes while the editor is shut and a new instance takes its slot: the
// reopened editor must not show the newcomer as if it were the remembered track.
TEST_F (EqViewSessionTest, NewViewDoesNotShowANewcomerInTheRememberedSlot)
{
    const int slot = other->getLinkSlot();
    {
        EqView first (own);
        first.setTarget (slot);
        ASSERT_TRUE (first.isRemote());
    }
    other.reset();
    KeltoProcessor newcomer (region.bus());
    ASSERT_EQ (newcomer.getLinkSlot(), slot);

    EqView second (own);
    EXPECT_FALSE (second.isRemote());
    EXPECT_EQ (own.getRememberedTarget(), -1);
}

TEST_F (EqViewSessionTest, ClosingTheOtherTrackReturnsToTheOwnEq)
{
    EqView view (own);
    int changes = 0;
    view.onTargetChanged = [&] { ++changes; };
    view.setTarget (other->getLinkSlot());
    ASSERT_TRUE (view.isRemote());

    other.reset();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !view.isRemote(); }));
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (own.getRememberedTarget(), -1);
}

TEST_F (EqViewSessionTest, OverlayModes)
{
    KeltoProcessor third (region.bus()), fourth (region.bus());
    const int a = other->getLinkSlot(), b = third.getLinkSlot(), c = fourth.getLinkSlot();
    EqView view (own);
    own.setOverlayOn (false);

    // One view through a sequence of mode switches and toggles; each mode keeps its own choices.
    enum Action
    {
        overlayOff,
        overlayOn,
        toggle
    };
    struct Step
    {
        Action action;
        int slot;
        std::vector<int> shown;
    };
    const Step steps[] = {
        {overlayOff, -1, {}},  {toggle, a, {a}},           {toggle, b, {a, b}},
        {toggle, a, {b}},      {overlayOn, -1, {a, b, c}}, {toggle, c, {a, b}},
        {overlayOff, -1, {b}}, {overlayOn, -1, {a, b}},    {toggle, c, {a, b, c}},
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        if (step.action == toggle)
            view.toggleTrackShown (step.slot);
        else
            own.setOverlayOn (step.action == overlayOn);

        for (int slot : {a, b, c})
        {
            const bool expected = std::find (step.shown.begin(), step.shown.end(), slot) != step.shown.end();
            EXPECT_EQ (view.isTrackShown (slot), expected) << "step " << i << ", slot " << slot;
        }
    }

    // Never shown, whatever the mode or the toggles: no slot, the own one, and the one on screen.
    for (bool on : {false, true})
    {
        own.setOverlayOn (on);
        for (int slot : {-1, own.getLinkSlot(), a})
            view.toggleTrackShown (slot);
        view.setTarget (a);
        ASSERT_TRUE (view.isRemote());
        EXPECT_FALSE (view.isTrackShown (-1));
        EXPECT_FALSE (view.isTrackShown (own.getLinkSlot()));
        EXPECT_FALSE (view.isTrackShown (a));
        EXPECT_TRUE (view.isTrackShown (b) || !on) << "the others still follow the mode";
        view.setTarget (-1);
    }
}

TEST_F (EqViewSessionTest, UndoAndRedoAvailabilityFollowTheViewedEq)
{
    EqView view (own);
    own.getParameterTree().getParameter ("out_gain")->setValueNotifyingHost (0.25f);
    own.pushUndoStep();
    EXPECT_TRUE (view.canUndo());
    EXPECT_FALSE (view.canRedo());

    view.setTarget (other->getLinkSlot());
    ASSERT_TRUE (view.isRemote());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !view.canUndo() && !view.canRedo(); }))
        << "the other track's own history, not this one's";

    view.setParam ("out_gain", -6.0f);
    view.commitUndoStep();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.canUndo() && !view.canRedo(); }));
    view.undo();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !view.canUndo() && view.canRedo(); }));

    // Only the two defined bits count, whatever else another process leaves in the word.
    region.slot (other->getLinkSlot()).undoState = static_cast<std::int32_t> (0xfffffffc);
    EXPECT_FALSE (view.canUndo());
    EXPECT_FALSE (view.canRedo());
}
