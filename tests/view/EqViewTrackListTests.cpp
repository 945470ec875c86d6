// The tracks the view offers as Make Room sources: every live track of the session but the one on
// screen (the own track for the own EQ, the remote track for a remote EQ, which may make room for
// the own one), under their published names, and a track that closes is no longer offered.
#include "../MessageLoop.h"
#include "../ScopedEnvironment.h"
#include "../link/TestRegion.h"
#include "view/EqView.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kelto;
using namespace kelto::link;
using namespace kelto::view;
using zarvo::test::TestRegion;

namespace
{
std::vector<int> slotsOf (const std::vector<SlotInfo>& tracks)
{
    std::vector<int> slots;
    for (const auto& track : tracks)
        slots.push_back (track.slot);
    return slots;
}

/** Runs the processors' timers until every one has published its name. */
void publishNames (TestRegion& region, const std::vector<const KeltoProcessor*>& processors)
{
    EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([&] {
        for (const auto* processor : processors)
            if (region.bus()->slotTrackName (processor->getLinkSlot()) != processor->getTrackName())
                return false;
        return true;
    }));
}
} // namespace

TEST (EqViewTrackList, EveryLiveTrackButTheOneOnScreen)
{
    TestRegion region;
    KeltoProcessor own (region.bus());
    auto vocal = std::make_unique<KeltoProcessor> (region.bus());
    KeltoProcessor bass (region.bus());
    vocal->setTrackName ("Vocal");
    bass.setTrackName ("Bass");
    publishNames (region, { vocal.get(), &bass });

    EqView view (own);
    const auto tracks = view.otherSessionTracks();
    EXPECT_EQ (slotsOf (tracks), (std::vector<int> {vocal->getLinkSlot(), bass.getLinkSlot()}));
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[0].name, "Vocal");
    EXPECT_EQ (tracks[1].name, "Bass");

    view.setTarget (vocal->getLinkSlot());
    ASSERT_TRUE (view.isRemote());
    EXPECT_EQ (slotsOf (view.otherSessionTracks()), (std::vector<int> {own.getLinkSlot(), bass.getLinkSlot()}));

    view.setTarget (-1);
    vocal.reset();
    EXPECT_EQ (slotsOf (view.otherSessionTracks()), (std::vector<int> {bass.getLinkSlot()}));
}

TEST (EqViewTrackList, NoneWithoutALink)
{
    zarvo::test::ScopedEnvironment noLink ("KELTO_LINK", std::string ("0"));
    KeltoProcessor unlinked;
    ASSERT_FALSE (unlinked.isLinked());

    EqView view (unlinked);
    EXPECT_TRUE (view.otherSessionTracks().empty());
}
