// The band panel at the editor's size (1172 x 184): where the card and every widget sit on each page,
// folded and unfolded; the main rings follow the band's shape (Slope for the cuts, Gain for the
// rest); the dynamics section unfolds only for a dynamic band with gain, 28 % of the way per tick;
// AUTO disables Thresh and MANUAL writes "dynauto" = 0; the remove button empties the card; the
// source chooser lists the session's other tracks by name, keeps a source that left the session as
// NOT IN SESSION and is refilled only when what it lists changes; the sync status rules; and a click
// beside the card reaches the graph underneath.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"
#include "ui/BandPanel.h"
#include "ui/MakeRoomPage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelto;
using kelto::ui::BandPanel;
using kelto::ui::MakeRoomPage;
using zarvo::test::plainValue;
using zarvo::test::pollAttachments;
using zarvo::test::setPlainValue;

namespace
{
using Rect = juce::Rectangle<int>;

// These are the raw values of the "type" parameter, in the numbering that the case table of
// MainRingsFollowTheBandShape also uses.
constexpr int kBell = 0, kLowCut = 3, kNotch = 5;

// Builds a panel over an unlinked processor and counts the panel's two callbacks, so a test can
// tell a change that was reported from one that only showed. The panel starts without a band: each
// test picks its page with setBand.
class BandPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The expected card positions follow from this width, because each card is centred in it:
        // a 500 px card starts at (1172 - 500) / 2 = 336, an 1110 px card at 31.
        panel.setSize (1172, 184);
        panel.onEditEnd = [this] { ++editEnds; };
        panel.onBandsChanged = [this] { ++bandsChanged; };
    }

    // Writes "dyn" in both cases, so no test leans on its default. The panel is not told about the
    // band; the caller passes the returned index to setBand.
    int addBand (int type, bool dynamic = false)
    {
        const auto band = processor->addBand (type, 1000.0, 3.0, 1.0);
        setPlainValue (*processor, kelto::bandParameterId (band, "dyn"), dynamic ? 1.0f : 0.0f);
        return band;
    }

    // The order of these three members matters: the view refers to the processor and the panel to
    // the view, and members are destroyed in reverse, so the panel goes first.
    std::unique_ptr<KeltoProcessor> processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view { *processor };
    BandPanel panel { view };
    int editEnds = 0, bandsChanged = 0;
};

// One row of a layout table. The widget is given as a getter rather than a reference, so
// bandColumns can build its rows without having a panel.
struct Placement
{
    const char* what;
    std::function<juce::Component&(BandPanel&)> widget;
    Rect bounds;
};

// Checks the alpha as well as the bounds, so a section that is still fading in fails even when it
// sits in the right place. isVisible reads the widget's own flag, so the panel need not be on a
// desktop.
void expectPlacements (BandPanel& panel, const std::vector<Placement>& placements)
{
    for (const auto& p : placements)
    {
        auto& widget = p.widget (panel);
        EXPECT_EQ (widget.getBounds(), p.bounds) << p.what;
        EXPECT_TRUE (widget.isVisible()) << p.what;
        EXPECT_FLOAT_EQ (widget.getAlpha(), 1.0f) << p.what;
    }
}

// The rows are written for the folded card and shifted by the distance the main dial has moved.
// Unfolded, dialX is 57, so dx = 57 - 362 = -305 and the shape picker moves from x 610 to 305.
std::vector<Placement> bandColumns (int dialX)
{
    // Everything up to the buttons moves with the card; only the card's x differs folded and unfolded.
    const auto dx = dialX - 362;
    return {
        { "main dial", [] (BandPanel& p) -> juce::Component& { return p.getMainDial(); }, { 362 + dx, 10, 156, 156 } },
        { "shape picker", [] (BandPanel& p) -> juce::Component& { return p.getShapePicker(); }, { 610 + dx, 40, 112, 66 } },
        { "placement tabs", [] (BandPanel& p) -> juce::Component& { return p.getPlacementTabs(); }, { 610 + dx, 116, 112, 20 } },
        { "dynamics button", [] (BandPanel& p) -> juce::Component& { return p.getDynamicsButton(); }, { 738 + dx, 23, 28, 28 } },
        { "on button", [] (BandPanel& p) -> juce::Component& { return p.getOnButton(); }, { 738 + dx, 57, 28, 28 } },
        { "solo button", [] (BandPanel& p) -> juce::Component& { return p.getSoloButton(); }, { 738 + dx, 91, 28, 28 } },
        { "remove button", [] (BandPanel& p) -> juce::Component& { return p.getRemoveButton(); }, { 738 + dx, 125, 28, 28 } },
    };
}

// True only when all five widgets are visible. Opacity does not count: at the first tick of an
// unfold the section is fully transparent and this is already true.
bool dynamicsSectionVisible (BandPanel& panel)
{
    return panel.getScope().isVisible() && panel.getDialA().isVisible() && panel.getDialB().isVisible()
           && panel.getThresholdTabs().isVisible() && panel.getDetectorTabs().isVisible();
}
} // namespace

// -1 stands for no band. The card keeps the full 176 px height, while the shape drawn in it is 116
// px tall and centred: (176 - 116) / 2 = 30 from the top.
TEST_F (BandPanelTest, NoBandPageIsAPillOfHints)
{
    panel.setBand (-1);
    EXPECT_EQ (panel.cardBounds(), juce::Rectangle<float> (236.0f, 0.0f, 700.0f, 176.0f));
    EXPECT_EQ (panel.cardShape().getBounds(), juce::Rectangle<float> (236.0f, 30.0f, 700.0f, 116.0f));
    // No child is visible, so whatever the pill shows is not a child component.
    for (auto* child : panel.getChildren())
        EXPECT_FALSE (child->isVisible());
}

TEST_F (BandPanelTest, FoldedBandPageLayout)
{
    panel.setBand (addBand (kBell));
    EXPECT_EQ (panel.cardBounds(), juce::Rectangle<float> (336.0f, 0.0f, 500.0f, 176.0f));
    // The info column fills the gap between the dial, which ends at 362 + 156 = 518, and the shape
    // picker at 610. It is a plain rectangle, not a component, hence the separate check.
    EXPECT_EQ (panel.getInfoBounds(), Rect (528, 22, 74, 132));
    expectPlacements (panel, bandColumns (362));
    // Expecting the whole "or" to be false requires each of the widgets in it to be hidden.
    EXPECT_FALSE (panel.getScope().isVisible() || panel.getDialA().isVisible() || panel.getThresholdTabs().isVisible());
    EXPECT_FALSE (panel.getActiveButton().isVisible() || panel.getSourceChooser().isVisible());
}

// The band is dynamic before it is selected, and no tick runs: setBand has to open the card fully
// unfolded and opaque, without the animation.
TEST_F (BandPanelTest, UnfoldedBandPageLayout)
{
    panel.setBand (addBand (kBell, true));
    EXPECT_EQ (panel.cardBounds(), juce::Rectangle<float> (31.0f, 0.0f, 1110.0f, 176.0f));
    EXPECT_EQ (panel.getInfoBounds(), Rect (223, 22, 74, 132));
    // The dial keeps its distance of 26 px from the card's left edge: 336 + 26 = 362 folded, 31 +
    // 26 = 57 unfolded.
    auto placements = bandColumns (57);
    // These five are laid out on the unfolded card only, so their positions are absolute and take
    // no dx.
    placements.insert (placements.end(), {
        { "scope", [] (BandPanel& p) -> juce::Component& { return p.getScope(); }, { 481, 38, 136, 100 } },
        { "dial A", [] (BandPanel& p) -> juce::Component& { return p.getDialA(); }, { 625, 26, 182, 124 } },
        { "dial B", [] (BandPanel& p) -> juce::Component& { return p.getDialB(); }, { 809, 26, 182, 124 } },
        { "threshold tabs", [] (BandPanel& p) -> juce::Component& { return p.getThresholdTabs(); }, { 997, 58, 100, 24 } },
        { "detector tabs", [] (BandPanel& p) -> juce::Component& { return p.getDetectorTabs(); }, { 997, 94, 100, 24 } },
    });
    expectPlacements (panel, placements);
}

// This page goes through setBand like a band does. It shares the main dial, the scope and dials A
// and B with the band page but gives them other bounds: the main dial is 230 px wide here instead
// of 156.
TEST_F (BandPanelTest, MakeRoomPageLayout)
{
    panel.setBand (BandPanel::kMakeRoomPage);
    EXPECT_TRUE (panel.isMakeRoomPage());
    EXPECT_EQ (panel.cardBounds(), juce::Rectangle<float> (41.0f, 0.0f, 1090.0f, 176.0f));
    expectPlacements (panel, {
        { "main dial", [] (BandPanel& p) -> juce::Component& { return p.getMainDial(); }, { 67, 10, 230, 156 } },
        { "scope", [] (BandPanel& p) -> juce::Component& { return p.getScope(); }, { 313, 33, 150, 110 } },
        { "dial A", [] (BandPanel& p) -> juce::Component& { return p.getDialA(); }, { 477, 22, 194, 132 } },
        { "dial B", [] (BandPanel& p) -> juce::Component& { return p.getDialB(); }, { 673, 22, 194, 132 } },
        { "active button", [] (BandPanel& p) -> juce::Component& { return p.getActiveButton(); }, { 877, 50, 80, 26 } },
        { "source chooser", [] (BandPanel& p) -> juce::Component& { return p.getSourceChooser(); }, { 877, 100, 190, 26 } },
    });
    EXPECT_FLOAT_EQ (panel.getMainDial().legendWidth, 66.0f);
    // The list's element type is spelled out so that pointers to different widget classes all
    // convert to Component*.
    for (auto* hidden : std::initializer_list<juce::Component*> { &panel.getShapePicker(), &panel.getPlacementTabs(),
                                                                  &panel.getDynamicsButton(), &panel.getRemoveButton(),
                                                                  &panel.getThresholdTabs(), &panel.getDetectorTabs() })
        EXPECT_FALSE (hidden->isVisible());

    // Leaving it for a band folds the card at once.
    panel.setBand (addBand (kBell));
    // Read right after setBand with no tick between, so a card that animated from 1090 px down to
    // 500 would fail here.
    EXPECT_EQ (panel.cardBounds().getWidth(), 500.0f);
    EXPECT_FALSE (panel.getActiveButton().isVisible() || panel.getSourceChooser().isVisible());
}

// One band stays selected while its type changes under the panel. setBand is not called again, so
// the rings have to be rebuilt by the parameter change itself.
TEST_F (BandPanelTest, MainRingsFollowTheBandShape)
{
    const int band = addBand (kBell);
    panel.setBand (band);

    struct Case
    {
        int type;
        const char* third;
        // Also tells the two kinds of ring apart: above 0 it is the stepped Slope ring on "slope",
        // and 0 means the continuous, bipolar Gain ring on "gain".
        int steps;
        // False for the types that have no gain: the Gain ring stays in place but is disabled.
        bool enabled;
    };
    // The band starts as type 0, so beginning with 3 makes the first row a real change. The next
    // rows switch from Slope to Gain and back, which would expose a ring that keeps the settings
    // of the previous type.
    const Case cases[] = {
        { 3, "Slope", 8, true },  { 0, "Gain", 0, true },   { 4, "Slope", 8, true }, { 5, "Gain", 0, false },
        { 6, "Gain", 0, false },  { 1, "Gain", 0, true },   { 2, "Gain", 0, true },  { 7, "Gain", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        setPlainValue (*processor, bandParameterId (band, "type"), (float) c.type);
        pollAttachments();
        auto& dial = panel.getMainDial();
        // An assertion that ends the test, because the lines below index rings 0 to 2.
        ASSERT_EQ (dial.getNumRings(), 3);
        EXPECT_EQ (dial.getSpec (0).label, "Freq");
        EXPECT_EQ (dial.getSpec (1).label, "Q");
        EXPECT_EQ (dial.getSpec (2).label, c.third);
        EXPECT_EQ (dial.getSpec (2).steps, c.steps);
        EXPECT_EQ (dial.getSpec (2).bipolar, c.steps == 0);
        EXPECT_EQ (dial.getSpec (2).enabled, c.enabled);
        // Compares the parameter object and not just the label: a ring that read "Slope" but still
        // moved the gain would fail.
        EXPECT_EQ (dial.getSpec (2).param,
                   processor->getParameterTree().getParameter (bandParameterId (band, c.steps > 0 ? "slope" : "gain")));
        EXPECT_EQ (panel.getShownType(), c.type);
    }
}

// The shape picker normally carries a type change to the panel. With the picker detached, the
// panel's own timer has to notice that the type it shows is out of date.
TEST_F (BandPanelTest, TypeChangedBehindThePanelsBackIsCaughtByTheTimer)
{
    const int band = addBand (kBell);
    panel.setBand (band);
    panel.getShapePicker().setParameter (nullptr); // as if the change had not reached the picker

    setPlainValue (*processor, bandParameterId (band, "type"), (float) kLowCut);
    // The old label proves that the change did not arrive by another way, so the new one below is
    // the timer's doing.
    EXPECT_EQ (panel.getMainDial().getSpec (2).label, "Gain");
    panel.timerCallback();
    EXPECT_EQ (panel.getMainDial().getSpec (2).label, "Slope");
}

TEST_F (BandPanelTest, DynamicsSectionUnfoldsOnlyForADynamicBandWithGain)
{
    // Dynamics are already on for this Notch, so the missing gain is the only thing that keeps the
    // card folded.
    const int notch = addBand (kNotch, true);
    panel.setBand (notch);
    EXPECT_FALSE (panel.getDynamicsButton().isEnabled()) << "a Notch has no gain to move";
    // A single tick towards 1 would already give 0.28, so an unfold of exactly 0 after five ticks
    // shows that the target itself is 0.
    for (int tick = 0; tick < 5; ++tick)
        panel.timerCallback();
    EXPECT_EQ (panel.getUnfold(), 0.0f);
    EXPECT_EQ (panel.cardBounds().getWidth(), 500.0f);
    EXPECT_FALSE (dynamicsSectionVisible (panel));

    const int bell = addBand (kBell);
    panel.setBand (bell);
    ASSERT_TRUE (panel.getDynamicsButton().isEnabled());
    zarvo::test::click (panel.getDynamicsButton());
    EXPECT_EQ (plainValue (*processor, bandParameterId (bell, "dyn")), 1.0f);
    EXPECT_EQ (panel.getUnfoldTarget(), 1.0f);
    // At least one, not exactly one: how many edit ends the click helper leads to is not what this
    // test pins down.
    EXPECT_GE (editEnds, 1);

    // The click's message loop may have ticked already: start again from a folded card, then switch
    // dynamics on as the "d" key does. 28 % of what is left per tick; the section shows at once and
    // fades in past 0.3.
    setPlainValue (*processor, bandParameterId (bell, "dyn"), 0.0f);
    // Going to the no-band page and back makes setBand take the fold straight from the band's
    // state, which is now folded. The assertion below guards this, as the expected steps hold only
    // when they start from 0.
    panel.setBand (-1);
    panel.setBand (bell);
    ASSERT_EQ (panel.getUnfold(), 0.0f);
    setPlainValue (*processor, bandParameterId (bell, "dyn"), 1.0f);
    pollAttachments();
    // Each value adds 28 % of the rest: 0.28, then 0.28 + 0.28 * 0.72 = 0.4816, then 0.4816 + 0.28
    // * 0.5184 = 0.626752.
    const float expected[] = { 0.28f, 0.4816f, 0.626752f };
    for (auto unfold : expected)
    {
        panel.timerCallback();
        EXPECT_NEAR (panel.getUnfold(), unfold, 1e-5f);
        // 610 is the difference between the unfolded and the folded width, 1110 - 500. The first
        // tick gives 500 + 610 * 0.28 = 670.8.
        EXPECT_NEAR (panel.cardBounds().getWidth(), 500.0f + 610.0f * unfold, 1e-3f);
        EXPECT_TRUE (dynamicsSectionVisible (panel));
        // At 0.28 the formula is negative and is held at 0; at 0.4816 it gives 0.1816 / 0.7 =
        // 0.259. The tolerance is half a step of an opacity stored in 255 steps.
        EXPECT_NEAR (panel.getScope().getAlpha(), juce::jlimit (0.0f, 1.0f, (unfold - 0.3f) / 0.7f), 0.5f / 255.0f)
            << "a component keeps its opacity as a byte";
    }

    // Easing alone never arrives: after these ticks about 0.00002 would be left, which a float
    // still tells from 1. The exact comparison therefore needs the snap.
    for (int tick = 0; tick < 30; ++tick)
        panel.timerCallback();
    EXPECT_EQ (panel.getUnfold(), 1.0f) << "it snaps to the target at the end";
}

// Goes both ways through the tabs, then moves the parameter without them, and checks each time
// that the Thresh ring follows.
TEST_F (BandPanelTest, AutoDisablesThreshAndManualWritesDynautoZero)
{
    const int band = addBand (kBell, true);
    panel.setBand (band);
    auto& tabs = panel.getThresholdTabs();
    auto& dialA = panel.getDialA();
    // Ring 1 is read below, so the count must hold before the test goes on.
    ASSERT_EQ (dialA.getNumRings(), 2);
    EXPECT_EQ (dialA.getSpec (1).label, "Thresh");
    // addBand does not write "dynauto", so this reads the parameter's default.
    EXPECT_EQ (tabs.getSelected(), 0) << "AUTO is the default";
    EXPECT_FALSE (dialA.getSpec (1).enabled);

    // The strip is 100 x 24 px with two tabs, so their centres are at x 25 and 75, y 12. Calling
    // mouseDown directly runs no message loop, and everything the click causes is done when it
    // returns.
    const auto clickTab = [&] (int index) {
        tabs.mouseDown (zarvo::test::mouseEvent (tabs, { 25.0f + 50.0f * (float) index, 12.0f }));
    };

    clickTab (1);
    EXPECT_EQ (plainValue (*processor, bandParameterId (band, "dynauto")), 0.0f);
    EXPECT_TRUE (dialA.getSpec (1).enabled);
    // One click on a tab is one finished edit, so the editor is told exactly once.
    EXPECT_EQ (editEnds, 1);

    clickTab (0);
    EXPECT_EQ (plainValue (*processor, bandParameterId (band, "dynauto")), 1.0f);
    EXPECT_FALSE (dialA.getSpec (1).enabled);

    // The parameter moved from elsewhere (undo, automation) moves the tabs and the ring too.
    setPlainValue (*processor, bandParameterId (band, "dynauto"), 0.0f);
    pollAttachments();
    // The index runs opposite to the parameter: "dynauto" = 0 is MANUAL, tab 1.
    EXPECT_EQ (tabs.getSelected(), 1);
    EXPECT_TRUE (dialA.getSpec (1).enabled);
}

// Checks the three effects of a removal together: the band is gone from the processor, the panel
// has left it, and the owner has heard about it once. If the panel kept the old index, it would
// show a band that no longer exists.
TEST_F (BandPanelTest, RemoveButtonEmptiesTheCardAndTellsTheEditor)
{
    const int band = addBand (kBell);
    panel.setBand (band);
    zarvo::test::click (panel.getRemoveButton());
    EXPECT_FALSE (view.isBandUsed (band));
    EXPECT_EQ (panel.getBand(), -1);
    // 700 px is the width of the no-band card.
    EXPECT_EQ (panel.cardBounds().getWidth(), 700.0f);
    EXPECT_EQ (bandsChanged, 1);
}

// The text comes from a static function of plain values, so no processor or panel is needed.
TEST (BandPanelStatus, SyncStatusText)
{
    struct Case
    {
        bool on;
        const char* source;
        // A slot of -1 means that the source has no place in the session.
        int slot, status;
        float slackMs;
        const char* text;
    };
    // The rows also fix which rule wins. Make Room off beats a good status, and a slot of -1 beats
    // status 4, which would read WAITING otherwise. For status 3 the slack decides: 2.9 ms is
    // still in sync, while 12.4 ms is late and shown in whole milliseconds.
    const Case cases[] = {
        { false, "Vocal", 2, 1, 0.0f, "" },         // Make Room off
        { true, "", -1, 1, 0.0f, "" },              // following the sidechain
        { true, "Vocal", 2, 1, 0.0f, "IN SYNC" },   // by the host timeline
        { true, "Vocal", 2, 2, 0.0f, "IN SYNC" },   // by the link clock
        { true, "Vocal", 2, 3, 2.9f, "IN SYNC" },   // a little slack does not count
        { true, "Vocal", 2, 3, 12.4f, "LATE 12 MS" },
        { true, "Vocal", 2, 0, 0.0f, "WAITING" },   // nothing published yet
        { true, "Vocal", 2, 4, 0.0f, "WAITING" },   // samples missing
        { true, "Vocal", -1, 4, 0.0f, "" },         // the source is not in the session
    };
    for (const auto& c : cases)
        EXPECT_EQ (MakeRoomPage::syncStatusText (c.on, c.source, c.slot, c.status, c.slackMs), c.text)
            << c.on << " " << c.source << " slot " << c.slot << " status " << c.status << " slack " << c.slackMs;
}

// Follows one source through its life in a session of real processors on one bus: chosen, joined
// by another track, then gone.
TEST (BandPanelSource, ChooserListsTheSessionAndRefillsOnlyOnChange)
{
    zarvo::test::TestRegion region;
    KeltoProcessor own (region.bus());
    // Held by pointer so that the track can leave in the middle of the test.
    auto vocal = std::make_unique<KeltoProcessor> (region.bus());
    vocal->setTrackName ("Vocal");
    // The chooser's item ids for tracks are the link slot plus 100, which keeps them clear of id
    // 1, the sidechain entry.
    const auto vocalId = vocal->getLinkSlot() + 100;
    // Names are published on the processors' timers.
    const auto namePublished = [&] (const KeltoProcessor& p, const juce::String& name) {
        return zarvo::test::runMessageLoopUntil ([&] { return region.bus()->slotTrackName (p.getLinkSlot()) == name; });
    };
    // The name has to be on the bus before the panel opens the page, because the first look at the
    // list comes without a tick.
    ASSERT_TRUE (namePublished (*vocal, "Vocal"));

    view::EqView view (own);
    BandPanel panel (view);
    panel.setSize (1172, 184);
    panel.setBand (BandPanel::kMakeRoomPage);
    auto& chooser = panel.getSourceChooser();
    // The list is refreshed on one tick in ten, so ten calls include a refresh wherever the
    // counter stands.
    const auto tenTicks = [&] {
        for (int tick = 0; tick < 10; ++tick)
            panel.timerCallback();
    };

    // Two items although two processors are on the bus: the plug-in does not offer its own track
    // as a source.
    ASSERT_EQ (chooser.getNumItems(), 2);
    EXPECT_EQ (chooser.getItemText (0), "SIDECHAIN INPUT");
    EXPECT_EQ (chooser.getItemText (1), "VOCAL");
    EXPECT_EQ (chooser.getItemId (1), vocalId);
    EXPECT_EQ (chooser.getSelectedId(), 1);

    int editEnds = 0;
    panel.onEditEnd = [&] { ++editEnds; };
    // The synchronous notification runs the change handler before the call returns. The source is
    // stored under its real name, "Vocal", although the list shows it in capitals.
    chooser.setSelectedId (vocalId, juce::sendNotificationSync);
    EXPECT_EQ (own.getMakeRoomSource(), "Vocal");
    EXPECT_EQ (editEnds, 1);
    // The name is turned into a slot later, on the message loop, so the test waits for it.
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return own.getSourceSlot() == vocal->getLinkSlot(); }));
    tenTicks();
    EXPECT_EQ (chooser.getSelectedId(), vocalId);

    // Nothing changed: the ten-tick refresh leaves the list alone.
    chooser.changeItemText (vocalId, "UNTOUCHED");
    tenTicks();
    // A refill would have put "VOCAL" back, so the marker proves that the list was not rebuilt.
    EXPECT_EQ (chooser.getItemText (1), "UNTOUCHED");

    // A track joins: the list is built again.
    KeltoProcessor bass (region.bus());
    bass.setTrackName ("Bass");
    ASSERT_TRUE (namePublished (bass, "Bass"));
    tenTicks();
    ASSERT_EQ (chooser.getNumItems(), 3);
    EXPECT_EQ (chooser.getItemText (1), "VOCAL");
    // The newcomer follows Vocal, so the list is not in alphabetical order.
    EXPECT_EQ (chooser.getItemText (2), "BASS");

    // The source leaves: it stays named, marked as gone.
    vocal.reset();
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return own.getSourceSlot() == -1; }));
    tenTicks();
    // The missing source appears only as the chooser's text and not as an item, so it cannot be
    // picked again from the list.
    EXPECT_EQ (chooser.getText(), "VOCAL  " + juce::String::charToString (0x00b7) + "  NOT IN SESSION");
    EXPECT_EQ (chooser.getNumItems(), 2) << "the sidechain and Bass";
    EXPECT_EQ (own.getMakeRoomSource(), "Vocal") << "showing it changes nothing";
    // Still the one edit from choosing the source: neither the refills nor the missing source may
    // look like an edit by the user.
    EXPECT_EQ (editEnds, 1);
}

// Uses the whole editor, because what matters is which component lies under a point. No click is
// sent: getComponentAt asks the same hit tests that a click would.
TEST (BandPanelClicks, ClicksBesideTheCardReachTheGraph)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    kelto::ui::KeltoEditor editor (*processor);
    auto& canvas = editor.getCanvas();
    auto& panel = editor.getBandPanel();
    const auto band = processor->addBand (kBell, 1000.0, 3.0, 1.0);

    struct Case
    {
        const char* name;
        int page;
        // Relative to the panel, so the points compare directly with the card bounds tested above.
        juce::Point<int> inPanel;
        bool graph;
    };
    // A band's folded card covers x 336 to 836 and the pill y 30 to 146. The point { 44, 4 } lies
    // within the Make Room card's rectangle, which starts at x 41, but outside its rounded
    // outline, so testing the bounds alone would fail.
    const Case cases[] = {
        { "left of a band's card", band, { 200, 88 }, true },
        { "inside a band's card", band, { 400, 88 }, false },
        { "right of a band's card", band, { 1000, 88 }, true },
        { "above the no-band pill", -1, { 586, 12 }, true },
        { "below the no-band pill", -1, { 586, 160 }, true },
        { "on the no-band pill", -1, { 586, 88 }, false },
        { "left of the Make Room card", BandPanel::kMakeRoomPage, { 20, 88 }, true },
        { "in a rounded corner of the Make Room card", BandPanel::kMakeRoomPage, { 44, 4 }, true },
        { "inside the Make Room card", BandPanel::kMakeRoomPage, { 320, 20 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setBand (c.page);
        // getPosition is relative to the panel's parent, so this sum is right as long as the panel
        // sits directly in the canvas.
        auto* hit = canvas.getComponentAt (panel.getPosition() + c.inPanel);
        ASSERT_NE (hit, nullptr);
        // getComponentAt returns the innermost component, which may be a child of the graph or of
        // the panel; both count as a hit on their owner.
        if (c.graph)
            EXPECT_TRUE (hit == &editor.getGraph() || editor.getGraph().isParentOf (hit));
        else
            EXPECT_TRUE (hit == &panel || panel.isParentOf (hit));
    }
}
