// The view of another instance's EQ against a stand-in remote whose slot the test writes and whose
// command queue it reads: which slots can be opened, the commands that local edits become, values
// held under a gesture or while an edit travels, the fall-back when the remote dies or changes its
// layout, and the mirrored status and spectra.
#include "../link/TestRegion.h"
#include "view/EqView.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace kelto;
using namespace kelto::link;
using namespace kelto::view;
using zarvo::test::TestRegion;

namespace
{
// One command popped from the remote's queue, without its sender. As the expectations below show,
// code 1 carries a normalised value for the parameter at index, 2 and 3 open and close a gesture
// on it, 4 sets the solo of band index to 1 or 0, 5 to 7 are undo step, undo and redo, and 8
// carries the source slot in index.
struct Sent
{
    int code;
    int index;
    float value;
};

// The member order matters: the region comes first because own joins its bus while being
// constructed, and the view comes after the processor it refers to. Destruction runs the other way
// round, so the region goes last.
class RemoteEqTest : public testing::Test
{
protected:
    // The remote starts as a twin of the own EQ, with the same layout and default values in
    // parameter order. The values are published before a test opens the slot, since a slot with
    // another layout or no parameters is refused.
    void SetUp() override
    {
        ASSERT_TRUE (own.isLinked());
        ASSERT_TRUE (remote.open (region.bus()));
        for (auto* parameter : own.getParameters())
            values.push_back (parameter->getDefaultValue());
        publish();
        view.onTargetChanged = [this] { ++targetChanges; };
    }

    void publish() { publish (own.getLayoutHash(), static_cast<int> (values.size())); }
    // Only the pointer to the values is handed on, so the vector must hold at least count
    // elements. A test that publishes a larger count has to enlarge it first.
    void publish (std::uint32_t hash, int count) { remote.publishParameters (count, hash, values.data()); }

    int indexOf (const juce::String& id)
    {
        return own.getParameterTree().getParameter (id)->getParameterIndex();
    }

    // Published values and commands are both normalised to 0..1, so plain values such as decibels
    // pass through the range of the own parameter with the same id. The id must exist, as the
    // result is not checked for null.
    float normalised (const juce::String& id, float plain)
    {
        return own.getParameterTree().getParameter (id)->convertTo0to1 (plain);
    }

    /** What the view sent since the last call, checking the sender on the way. */
    std::vector<Sent> sent()
    {
        // Popping empties the queue, so a bare call also serves to discard what earlier steps
        // sent.
        std::vector<Sent> commands;
        while (const auto command = remote.popCommand())
        {
            EXPECT_EQ (command->sender, static_cast<std::uint32_t> (own.getLinkMember().getToken()));
            commands.push_back ({command->code, command->index, command->value});
        }
        return commands;
    }

    // The final call to sent() leaves an empty queue, so a test sees only the commands of its own
    // steps. A failed assertion here ends this helper but not the test that called it.
    void openRemote()
    {
        view.setTarget (remote.getSlot());
        ASSERT_TRUE (view.isRemote());
        ASSERT_TRUE (view.isSynced());
        sent();
    }

    // The heartbeat is renewed first, so a fall-back after a tick has another cause than a silent
    // remote. The test of a dying remote calls timerCallback() directly for that reason.
    void tick()
    {
        remote.heartbeat();
        view.timerCallback();
    }

    TestRegion region;
    KeltoProcessor own{region.bus()};
    LinkMember remote;
    std::vector<float> values;
    EqView view{own};
    int targetChanges = 0;
};

void expectCommands (const std::vector<Sent>& actual, const std::vector<Sent>& expected)
{
    // The sizes must agree before the loop indexes both lists. An empty expected list thus means
    // that nothing at all was sent.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].code, expected[i].code) << "command " << i;
        EXPECT_EQ (actual[i].index, expected[i].index) << "command " << i;
        EXPECT_NEAR (actual[i].value, expected[i].value, 1e-6) << "command " << i;
    }
}
} // namespace

TEST_F (RemoteEqTest, SlotsThatCannotBeShownKeepTheOwnView)
{
    // The last slot stands for one that nobody has claimed; the assertion makes sure that the
    // remote did not land there.
    const int unclaimed = kSlotCount - 1;
    ASSERT_NE (unclaimed, remote.getSlot());
    // The own slot, two negative numbers, the free slot, the first number past the end and one far
    // beyond it.
    for (int slot : {own.getLinkSlot(), -1, -5, unclaimed, kSlotCount, 1000})
    {
        view.setTarget (slot);
        EXPECT_FALSE (view.isRemote()) << "slot " << slot;
        EXPECT_EQ (own.getRememberedTarget(), -1);
        EXPECT_EQ (&view.getParameterTree(), &own.getParameterTree());
    }
    EXPECT_EQ (targetChanges, 0);
    EXPECT_TRUE (sent().empty());
}

TEST_F (RemoteEqTest, OpeningMirrorsTheRemoteValues)
{
    // Changed and published before opening, so the value must be there as soon as setTarget
    // returns, without a timer tick.
    values[static_cast<size_t> (indexOf ("out_gain"))] = normalised ("out_gain", -7.5f);
    publish();
    remote.publishTrackName ("Bass", false);
    remote.publishColour (0xff112233);

    view.setTarget (remote.getSlot());

    EXPECT_TRUE (view.isRemote());
    EXPECT_TRUE (view.isSynced());
    EXPECT_EQ (targetChanges, 1);
    EXPECT_EQ (own.getRememberedTarget(), remote.getSlot());
    EXPECT_EQ (&view.getParameterTree(), &view.getProxy().getParameterTree());
    EXPECT_NEAR (view.getParam ("out_gain"), -7.5f, 1e-3);
    EXPECT_EQ (view.trackName(), "Bass");
    EXPECT_EQ (view.trackColour(), 0xff112233u);
    EXPECT_TRUE (sent().empty()) << "mirrored values are not sent back";
}

TEST_F (RemoteEqTest, RemoteOfAnotherLayoutIsRefused)
{
    struct Case
    {
        const char* what;
        std::uint32_t hash;
        int count;
    };
    // Each case differs from an acceptable remote in one respect only. Flipping the lowest bit
    // with ^ 1u guarantees a different hash whatever the own one is.
    const Case cases[] = {
        {"another layout hash", own.getLayoutHash() ^ 1u, kNumParameters},
        {"fewer parameters", own.getLayoutHash(), kNumParameters - 1},
        {"more parameters", own.getLayoutHash(), kNumParameters + 1},
        {"no parameters", own.getLayoutHash(), 0},
    };
    // Enlarged because the third case publishes kNumParameters + 1 values, more than the vector
    // got in SetUp.
    values.resize (kMaxParameters, 0.0f);
    for (const auto& c : cases)
    {
        publish (c.hash, c.count);
        view.setTarget (remote.getSlot());
        EXPECT_FALSE (view.isRemote()) << c.what;
        EXPECT_EQ (own.getRememberedTarget(), -1) << c.what;
    }
    EXPECT_EQ (targetChanges, 0);
}

TEST_F (RemoteEqTest, LayoutChangeWhileShownFallsBack)
{
    openRemote();
    publish (own.getLayoutHash() + 1, kNumParameters);
    tick();
    EXPECT_FALSE (view.isRemote());
    // One change for opening the remote and one for falling back.
    EXPECT_EQ (targetChanges, 2);
}

TEST_F (RemoteEqTest, DragSendsGestureAndHoldsTheSlider)
{
    openRemote();
    const int gain = indexOf ("b3_gain");
    const int out = indexOf ("out_gain");

    view.beginGesture ("b3_gain");
    view.setParam ("b3_gain", 2.0f);
    view.setParam ("b3_gain", 4.0f);

    // The remote still publishes its old gain, and meanwhile its output gain moved.
    values[static_cast<size_t> (out)] = normalised ("out_gain", 3.0f);
    publish();
    tick();
    EXPECT_NEAR (view.getParam ("b3_gain"), 4.0f, 1e-3) << "held while the gesture is open";
    EXPECT_NEAR (view.getParam ("out_gain"), 3.0f, 1e-3) << "other parameters still follow";

    // This edit comes after a tick that mirrored other values, and it must still belong to the
    // gesture opened above.
    view.setParam ("b3_gain", 6.0f);
    view.endGesture ("b3_gain");

    // The gesture's begin comes first, then each edit in order, then the end. The output gain that
    // the tick mirrored in between must not appear here.
    expectCommands (sent(), {{2, gain, 0.0f},
                             {1, gain, normalised ("b3_gain", 2.0f)},
                             {1, gain, normalised ("b3_gain", 4.0f)},
                             {1, gain, normalised ("b3_gain", 6.0f)},
                             {3, gain, 0.0f}});

    // Once the remote publishes the edit, its later values are followed again at once.
    values[static_cast<size_t> (gain)] = normalised ("b3_gain", 6.0f);
    // Publishing the value that was sent last confirms the edit. The next value, -9 dB, is then
    // taken on the following tick without waiting for the hold to expire.
    publish();
    tick();
    values[static_cast<size_t> (gain)] = normalised ("b3_gain", -9.0f);
    publish();
    tick();
    EXPECT_NEAR (view.getParam ("b3_gain"), -9.0f, 1e-3);
    EXPECT_TRUE (sent().empty()) << "mirrored values are not sent back";
}

TEST_F (RemoteEqTest, UnconfirmedEditExpiresAndTheRemoteWins)
{
    openRemote();
    // Without a gesture only the time limit holds this value. The remote never confirms it and
    // goes on publishing its default of 0 dB.
    view.setParam ("out_gain", 6.0f);

    tick();
    EXPECT_NEAR (view.getParam ("out_gain"), 6.0f, 1e-3) << "held while the command travels";

    // A little longer than the 0.6 s hold, so the next tick finds it expired.
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    tick();
    EXPECT_NEAR (view.getParam ("out_gain"), 0.0f, 1e-3) << "the remote's value after 0.6 s";
}

TEST_F (RemoteEqTest, RemoteOperationsBecomeCommands)
{
    struct Case
    {
        const char* what;
        std::function<void (EqView&)> act;
        std::vector<Sent> expected;
    };
    const int ownSlot = own.getLinkSlot();
    // Bands 5 and 23 are accepted and 24 is out of range, so the last band is 23. The cases with
    // an empty list must stay local: no band is in use by default, so removing band 7 changes
    // nothing, and an unknown id has no index to send.
    const std::vector<Case> cases = {
        {"solo on", [] (EqView& v) { v.setSolo (5, true); }, {{4, 5, 1.0f}}},
        {"solo off", [] (EqView& v) { v.setSolo (23, false); }, {{4, 23, 0.0f}}},
        {"solo outside the bands", [] (EqView& v) { v.setSolo (24, true); }, {}},
        {"undo step", [] (EqView& v) { v.commitUndoStep(); }, {{5, 0, 0.0f}}},
        {"undo", [] (EqView& v) { v.undo(); }, {{6, 0, 0.0f}}},
        {"redo", [] (EqView& v) { v.redo(); }, {{7, 0, 0.0f}}},
        {"source", [ownSlot] (EqView& v) { v.setMakeRoomSource (ownSlot); }, {{8, ownSlot, 0.0f}}},
        {"no source", [] (EqView& v) { v.setMakeRoomSource (-1); }, {{8, -1, 0.0f}}},
        {"remove an unused band", [] (EqView& v) { v.removeBand (7); }, {}},
        {"unknown parameter", [] (EqView& v) { v.setParam ("nonsense", 1.0f); }, {}},
    };

    openRemote();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act (view);
        // Reading the queue after each case also empties it for the next one.
        expectCommands (sent(), c.expected);
    }
    // The remote has published no status and no tick has run, so this solo comes from the view's
    // own edit in the first case.
    EXPECT_TRUE (view.isSolo (5));
    EXPECT_EQ (own.getMakeRoomSource(), "") << "the own EQ is not touched";
}

TEST_F (RemoteEqTest, AddAndRemoveBandOnTheRemote)
{
    openRemote();
    // Band 0 is soloed before it exists, so that adding it has a leftover solo to clear.
    view.setSolo (0, true);
    sent();

    // With no band in use, the first free one is 0.
    const int band = view.addBand (2, 250.0, -4.0, 0.7);
    ASSERT_EQ (band, 0);
    EXPECT_TRUE (view.isBandUsed (0));
    EXPECT_FALSE (own.getParameterTree().getParameter ("b0_used")->getValue() > 0.5f);
    EXPECT_FALSE (view.isSolo (0));

    // The number of parameter commands is left open and only the tail is fixed: b0_used second to
    // last, then solo off for band 0. The remote thus receives the band's other settings before
    // the band counts as used.
    const auto added = sent();
    ASSERT_FALSE (added.empty());
    const auto settings = view.bandSettings (0);
    EXPECT_EQ (settings.type, 2);
    EXPECT_NEAR (settings.frequency, 250.0, 0.5);
    EXPECT_NEAR (settings.gain, -4.0, 1e-3);
    EXPECT_EQ (added.back().code, 4);
    EXPECT_EQ (added.back().index, 0);
    EXPECT_EQ (added.back().value, 0.0f);
    EXPECT_EQ (added[added.size() - 2].index, indexOf ("b0_used")) << "the band becomes used last";

    // Selected first, so that the removal has a selection to clear.
    view.setSelectedBand (0);
    view.removeBand (0);
    expectCommands (sent(), {{4, 0, 0.0f}, {1, indexOf ("b0_used"), 0.0f}, {1, indexOf ("b0_on"), 0.0f}});
    EXPECT_FALSE (view.isBandUsed (0));
    EXPECT_EQ (view.selectedBand(), -1);
    EXPECT_EQ (own.getSelectedBand(), -1);
}

TEST_F (RemoteEqTest, FallsBackWhenTheRemoteDies)
{
    struct Case
    {
        const char* what;
        std::function<void()> kill;
    };
    const std::vector<Case> cases = {
        {"heartbeat 2.6 s old",
         [this]
         {
             // Written straight into the shared slot, since remote.heartbeat() could only set the
             // current time. Together with the 2 s check below, it places the limit between 2.0
             // and 2.6 s.
             region.slot (remote.getSlot()).heartbeat =
                 static_cast<std::uint64_t> (platform::linkClockMicros() - 2600000);
         }},
        {"slot released", [this] { remote.close(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A case that closes the remote leaves it without a slot, so it is opened again here. The
        // slot number is asked for at each use because it may differ afterwards.
        if (!remote.isActive())
        {
            ASSERT_TRUE (remote.open (region.bus()));
        }
        // Heartbeat and values are renewed before opening, as an earlier case may have left the
        // heartbeat too old for the slot to be opened.
        remote.heartbeat();
        publish();
        openRemote();
        const int changes = targetChanges;

        // Not yet: a heartbeat 2 s old still counts as alive.
        region.slot (remote.getSlot()).heartbeat =
            static_cast<std::uint64_t> (platform::linkClockMicros() - 2000000);
        // Called directly because tick() would renew the heartbeat that was just made old.
        view.timerCallback();
        ASSERT_TRUE (view.isRemote());

        c.kill();
        view.timerCallback();
        EXPECT_FALSE (view.isRemote());
        EXPECT_EQ (targetChanges, changes + 1);
        EXPECT_EQ (own.getRememberedTarget(), -1);
        EXPECT_EQ (&view.getParameterTree(), &own.getParameterTree());
    }
}

TEST_F (RemoteEqTest, MirrorsStatusAndShowsStaleMetersAtFloor)
{
    own.setTrackName ("Kick");
    // Everything not set below is zero, and most values set are distinct, so a getter that reads
    // the wrong field shows up. The two sample rates differ for the same reason.
    StatusBlock block{};
    block.solo[2] = 1;
    block.dynamicGain[1] = -3.0f;
    block.overThreshold[1] = 4.0f;
    block.deepestCut = -5.0f;
    block.sourceSlot = own.getLinkSlot();
    block.alignmentStatus = 2;
    block.slackMs = 12.5f;
    block.inputPeak[0] = block.inputPeak[1] = -12.0f;
    block.outputPeak[0] = block.outputPeak[1] = -6.0f;
    block.engineSampleRate = 96000.0f;
    block.hostSampleRate = 48000.0f;
    // Published directly, as no message loop runs here to let the processor's timer do it. The
    // view looks the source's name up by its slot, and the test expects "Kick" below.
    own.getLinkMember().publishTrackName (own.getTrackName(), false);

    openRemote();
    remote.publishStatus (block); // just before the tick: a status over 0.4 s old reads as stale
    tick();
    EXPECT_TRUE (view.isSolo (2));
    EXPECT_FALSE (view.isSolo (3));
    EXPECT_TRUE (view.bandSettings (2).solo);
    EXPECT_FLOAT_EQ (view.dynamicGainDb (1), -3.0f);
    EXPECT_FLOAT_EQ (view.dynamicOverDb (1), 4.0f);
    EXPECT_FLOAT_EQ (view.makeRoomCutDb(), -5.0f);
    EXPECT_EQ (view.makeRoomSourceSlot(), own.getLinkSlot());
    EXPECT_EQ (view.makeRoomSource(), "Kick");
    EXPECT_EQ (view.sourceSyncStatus(), 2);
    EXPECT_FLOAT_EQ (view.sourceSlackMs(), 12.5f);
    EXPECT_FLOAT_EQ (view.outputPeakDb (1), -6.0f);
    EXPECT_DOUBLE_EQ (view.engineSampleRate(), 96000.0);
    EXPECT_DOUBLE_EQ (view.analyserSampleRate(), 48000.0);

    // Stale, and with a source slot that no session has, as a broken writer could leave it.
    auto& planted = region.slot (remote.getSlot()).status;
    planted.publishedAt = static_cast<std::uint64_t> (platform::linkClockMicros() - 500000);
    planted.sourceSlot = 77;
    tick();
    EXPECT_EQ (view.makeRoomSourceSlot(), -1);
    EXPECT_EQ (view.makeRoomSource(), "");
    for (int channel : {0, 1})
    {
        EXPECT_FLOAT_EQ (view.inputPeakDb (channel), -100.0f);
        EXPECT_FLOAT_EQ (view.outputPeakDb (channel), -100.0f);
    }
    EXPECT_FLOAT_EQ (view.dynamicGainDb (1), -3.0f) << "only the meters go to the floor";
}

TEST_F (RemoteEqTest, MirroredSpectraRiseAtOnceAndFall)
{
    // Writes a block of spectra as a sequence-locked writer does: starting from an even number,
    // the sequence is odd while the block changes and even again once it is complete. Post lies 90
    // dB below pre, so a level of -20 gives -110, and the sidechain stays at -200.
    auto plant = [this] (float level, int publication, std::int64_t ageMicros)
    {
        auto& record = region.slot (remote.getSlot());
        ++record.spectraSequence;
        record.spectra.publication = publication;
        record.spectra.publishedAt = static_cast<std::uint64_t> (platform::linkClockMicros() - ageMicros);
        std::fill (std::begin (record.spectra.pre), std::end (record.spectra.pre), level);
        std::fill (std::begin (record.spectra.post), std::end (record.spectra.post), level - 90.0f);
        std::fill (std::begin (record.spectra.sidechain), std::end (record.spectra.sidechain), -200.0f);
        ++record.spectraSequence;
    };
    // One bin is enough, as plant() gives a whole spectrum the same level.
    const auto pre = [this] { return view.mirroredSpectrum (0)[100]; };
    // The most that the display may fall in a single update, used as the lower bound in the loop
    // below.
    const float maximumFall =
        dsp::SpectrumAnalyzer::decayForSpeed (juce::roundToInt (view.getParam ("an_speed"))) * 0.5f;

    openRemote();
    // Nothing has been published yet, so the display rests at its floor.
    EXPECT_FLOAT_EQ (pre(), -200.0f);

    plant (-20.0f, 1, 0);
    view.update();
    EXPECT_FLOAT_EQ (pre(), -20.0f);
    EXPECT_TRUE (view.mirroredHasSignal (0));
    EXPECT_FALSE (view.mirroredHasSignal (1)) << "-110 dB is no signal";
    EXPECT_FALSE (view.mirroredHasSignal (2));

    // The same publication again, a lower one and a stale louder one: none raises the display.
    struct Block
    {
        float level;
        int publication;
        std::int64_t ageMicros;
    };
    // The first block repeats publication 1, the second is new but lies below the display, and the
    // third is louder but 0.5 s old. In each case the display must keep falling.
    for (auto [level, publication, age] : {Block{-20.0f, 1, 0}, Block{-60.0f, 2, 0}, Block{-5.0f, 3, 500000}})
    {
        const float before = pre();
        plant (level, publication, age);
        // Time has to pass for the fall to be measurable, since the check below demands a value
        // strictly lower than before.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        view.update();
        EXPECT_LT (pre(), before) << "publication " << publication;
        EXPECT_GE (pre(), before - maximumFall) << "publication " << publication;
    }

    view.setParam ("an_freeze", 1.0f);
    const float frozen = pre();
    // A louder block arrives during the freeze. It stays in the slot, so the update after the
    // freeze finds it without another being planted.
    plant (0.0f, 4, 0);
    view.update();
    EXPECT_FLOAT_EQ (pre(), frozen);

    view.setParam ("an_freeze", 0.0f);
    view.update();
    EXPECT_FLOAT_EQ (pre(), 0.0f) << "a new block rises at once after the freeze";
}
