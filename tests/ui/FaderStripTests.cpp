// The fader strip: the meter and fader scales at the design size (84 x 620) and the fader zone's
// edges; a thumb that stays on its track when the gain lies outside -24 ... +12 dB; drags with and
// without Shift, from -30 dB, and from outside the zone, each one gesture and one completed edit;
// double-click on the fader against on the meters; the wheel; the meter falling 18 % a tick with
// the hold kept for 1.2 s on an injected clock; the overload colours; and another track's colour.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"
#include "ui/FaderStrip.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kelto;
using kelto::ui::FaderStrip;
using kelto::ui::KeltoEditor;
using zarvo::test::mouseEvent;
using zarvo::test::plainValue;
using zarvo::test::setPlainValue;

namespace
{
// Listener callbacks carry an index and no id, so this has to match the place of "out_gain" in the
// processor's parameter list. It needs changing when parameters are added or removed ahead of it.
constexpr int kOutGainIndex = 360;
// The track runs from y 40 to y 546. The fader spreads 36 dB over it (-24 to +12), about 14.06 px
// per dB, and the meter 66 dB (-60 to +6), about 7.67 px per dB.
constexpr float kTrack = 506.0f; // 620 - 114

/** Counts the change gestures of "out_gain", as a host sees them. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begins += index == kOutGainIndex ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ends += index == kOutGainIndex ? 1 : 0;
    }
    int begins = 0, ends = 0;
};

// Blocks of a sine at the given peak through the processor, so that its output meter reads it.
void playSine (KeltoProcessor& processor, float peak, int blocks)
{
    // One period of the sine is about 96 samples, so a block of 512 holds more than five of them
    // and reaches the requested peak.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // processBlock works in place, so the input is written afresh for each block. Adding b *
        // 512 carries the phase on, which avoids a jump at the block edges. The factor must stay
        // equal to the buffer's length.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, peak * std::sin (0.0654f * (float) (i + b * 512)));
        processor.processBlock (buffer, midi);
    }
}

// A bare strip on an unlinked processor, with no editor around it. Mouse handlers and timer ticks
// are called directly, and the results are read back from the parameter, the gesture counter and
// the number of onEditEnd calls.
class Fader : public testing::Test
{
protected:
    void SetUp() override
    {
        processor->addListener (&gestures);
        fader.setSize (84, 620);
        fader.onEditEnd = [this] { ++edits; };
    }
    // The counter is declared after the processor and so is destroyed before it; it has to be
    // unregistered while both still exist.
    void TearDown() override { processor->removeListener (&gestures); }

    float gain() { return plainValue (*processor, "out_gain"); }

    // The whole distance arrives in a single drag event. The press position goes along with the
    // later events, so they report a real drag from there.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys modifiers = {})
    {
        fader.mouseDown (mouseEvent (fader, from, modifiers));
        fader.mouseDrag (mouseEvent (fader, to, modifiers, 1, from));
        fader.mouseUp (mouseEvent (fader, to, modifiers, 1, from));
    }

    void play (float peak, int blocks) { playSine (*processor, peak, blocks); }

    // The order of these members matters: the view refers to the processor and the strip to the
    // view, so they are built in this order and destroyed in reverse.
    std::unique_ptr<KeltoProcessor> processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view { *processor };
    FaderStrip fader { view };
    GestureCounter gestures;
    int edits = 0;
};

/** The strip painted on opaque black. */
juce::Image picture (FaderStrip& fader)
{
    juce::Image image (juce::Image::RGB, fader.getWidth(), fader.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    fader.paintEntireComponent (g, true);
    return image;
}

// All three channels are needed: white fails on green and blue, and a dark background fails on
// red.
bool isRed (juce::Colour c) { return c.getRed() > 170 && c.getGreen() < 100 && c.getBlue() < 100; }
} // namespace

TEST_F (Fader, ScalesAndZoneAtTheDesignSize)
{
    EXPECT_FLOAT_EQ (fader.trackLength(), kTrack);

    // Each row gives one level on both scales. For example, 0 dB lies 6 of 66 dB below the meter's
    // top, at y 86, but 12 of 36 dB below the fader's top, at about y 208.7. Levels beyond a scale
    // stay at its nearer end.
    const struct
    {
        float db, meterY, faderY;
    } marks[] = {
        { 30.0f, 40.0f, 40.0f },                              // above both scales
        { 12.0f, 40.0f, 40.0f },                              // the fader's top
        { 6.0f, 40.0f, 40.0f + kTrack * 6.0f / 36.0f },       // the meter's top
        { 0.0f, 40.0f + kTrack * 6.0f / 66.0f, 40.0f + kTrack / 3.0f },
        { -6.0f, 40.0f + kTrack * 12.0f / 66.0f, 40.0f + kTrack / 2.0f },
        { -24.0f, 40.0f + kTrack * 30.0f / 66.0f, 546.0f },   // the fader's bottom
        { -30.0f, 40.0f + kTrack * 36.0f / 66.0f, 546.0f },   // below the fader: drawn at its end
        { -60.0f, 546.0f, 546.0f },                           // the meter's bottom
        { -100.0f, 546.0f, 546.0f },
    };
    for (const auto& mark : marks)
    {
        EXPECT_NEAR (fader.levelToY (mark.db), mark.meterY, 1e-3f) << mark.db << " dB";
        EXPECT_NEAR (fader.gainToY (mark.db), mark.faderY, 1e-3f) << mark.db << " dB";
    }

    // x in [46, 92), y in [30, 556).
    const struct
    {
        float x, y;
        bool inside;
    } points[] = {
        { 46.0f, 30.0f, true },   { 91.9f, 555.9f, true }, { 45.9f, 300.0f, false },
        { 92.0f, 300.0f, false }, { 69.0f, 29.9f, false }, { 69.0f, 556.0f, false },
        { 33.0f, 300.0f, false }, // the meters
    };
    // The left and top edges belong to the zone, the right and bottom edges do not. The zone
    // reaches 10 px past the track at both ends, and x 69, used for the thumb in the other tests,
    // is its middle.
    for (const auto& point : points)
        EXPECT_EQ (fader.isInFaderZone ({ point.x, point.y }), point.inside) << point.x << ", " << point.y;
}

// Without the limit the thumb would leave the strip altogether: -30 dB would come out at about y
// 630 in a strip 620 px high, and +30 dB at y -213.
TEST_F (Fader, AGainOutsideTheFadersSpanDrawsTheThumbAtTheEndOfItsTrack)
{
    // Thumb centre: the bright dot; 5 px above it: the dark disc around the dot.
    const std::pair<float, int> thumbs[] = { { -30.0f, 546 }, { 30.0f, 40 }, { 0.0f, 209 } }; // dB, centre y
    for (const auto& [gainDb, thumbY] : thumbs)
    {
        SCOPED_TRACE (juce::String (gainDb) + " dB");
        setPlainValue (*processor, "out_gain", gainDb);
        const auto image = picture (fader);
        EXPECT_GT (image.getPixelAt (69, thumbY).getBrightness(), 0.75f);
        EXPECT_LT (image.getPixelAt (69, thumbY - 5).getBrightness(), 0.15f);
        EXPECT_LT (image.getPixelAt (69, thumbY + 5).getBrightness(), 0.15f);
    }
}

// A drag of 50 px is 50 * 36 / 506, about 3.56 dB, or 0.53 dB with Shift. A start outside the span
// is pulled to the nearer end even by a move of one pixel: -30 dB and 1 px up is about -29.93 dB,
// which still ends at -24. A press outside the zone must change nothing, wherever the drag goes.
TEST_F (Fader, DragsMoveTheGainAsOneGestureAndOneEdit)
{
    const struct
    {
        const char* name;
        float startGain;
        juce::Point<float> from, to;
        bool shift;
        float expected;
        bool edit;
    } cases[] = {
        { "up 50 px", 0.0f, { 69, 300 }, { 69, 250 }, false, 50.0f * 36.0f / kTrack, true },
        { "up 50 px with Shift: 0.15 times as far", 0.0f, { 69, 300 }, { 69, 250 }, true,
          0.15f * 50.0f * 36.0f / kTrack, true },
        { "down past the end", 0.0f, { 69, 300 }, { 69, 1300 }, false, -24.0f, true },
        { "from -30 dB, 1 px down", -30.0f, { 69, 300 }, { 69, 301 }, false, -24.0f, true },
        { "from -30 dB, 1 px up", -30.0f, { 69, 300 }, { 69, 299 }, false, -24.0f, true },
        { "from +20 dB, 1 px up", 20.0f, { 69, 300 }, { 69, 299 }, false, 12.0f, true },
        { "started on the meters", 0.0f, { 33, 300 }, { 33, 250 }, false, 0.0f, false },
        { "started above the zone", 0.0f, { 69, 20 }, { 69, 0 }, false, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlainValue (*processor, "out_gain", c.startGain);
        // Assigning a new value clears the counts but keeps the object at the address registered
        // with the processor.
        gestures = {};
        edits = 0;

        drag (c.from, c.to, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR (gain(), c.expected, 1e-4f);
        EXPECT_EQ (gestures.begins, c.edit ? 1 : 0);
        EXPECT_EQ (gestures.ends, c.edit ? 1 : 0);
        EXPECT_EQ (edits, c.edit ? 1 : 0);
        EXPECT_FALSE (fader.isDragging());
    }
}

// A deltaY of 1 is worth 8 dB, or 2 dB with Shift, so 0.25 gives 2 dB and 0.5 dB. The result is
// limited to the fader's span: 11 + 2 stops at 12, and -30 - 0.8 ends at -24. The pointer at (10,
// 600) is outside the fader zone on purpose, as the wheel works over the whole strip.
TEST_F (Fader, TheWheelStepsAnywhereWithoutGestureOrEdit)
{
    const struct
    {
        float startGain, deltaY;
        bool shift;
        float expected;
    } cases[] = {
        { 0.0f, 0.25f, false, 2.0f }, { 0.0f, 0.25f, true, 0.5f }, { 0.0f, -0.5f, false, -4.0f },
        { 11.0f, 0.25f, false, 12.0f }, { -30.0f, -0.1f, false, -24.0f },
    };

    for (const auto& c : cases)
    {
        setPlainValue (*processor, "out_gain", c.startGain);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        fader.mouseWheelMove (mouseEvent (fader, { 10, 600 }, c.shift ? juce::ModifierKeys::shiftModifier : 0), wheel);
        EXPECT_NEAR (gain(), c.expected, 1e-4f) << c.startGain << " + " << c.deltaY;
    }
    // Checked once after the loop, so the counts cover all the cases together. Setting the start
    // gain adds no gesture either.
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (edits, 0);
}

TEST (FaderDoubleClick, OnTheFaderItResetsAsOneUndoStepOnTheMetersNothing)
{
    for (const bool onFader : { true, false })
    {
        SCOPED_TRACE (onFader ? "on the fader" : "on the meters");
        auto processor = zarvo::test::makeUnlinkedProcessor();
        setPlainValue (*processor, "out_gain", -5.0f);
        // Makes -5 dB a step of its own above the initial 0 dB. Undo then tells the two cases
        // apart: on the fader it takes back the reset, from 0 to -5, and on the meters it takes
        // back this step, from -5 to 0.
        processor->pushUndoStep();

        KeltoEditor editor (*processor);
        auto& fader = editor.getFader();
        const juce::Point<float> at = onFader ? juce::Point<float> (69, 300) : juce::Point<float> (33, 300);

        // What JUCE delivers for a double-click.
        fader.mouseDown (mouseEvent (fader, at));
        fader.mouseUp (mouseEvent (fader, at));
        fader.mouseDown (mouseEvent (fader, at, {}, 2));
        // The double-click arrives between the second press and its release, so the reset happens
        // while a press is still open. That release must not add another undo step.
        fader.mouseDoubleClick (mouseEvent (fader, at, {}, 2));
        fader.mouseUp (mouseEvent (fader, at, {}, 2));

        EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), onFader ? 0.0f : -5.0f);
        processor->undo();
        EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), onFader ? -5.0f : 0.0f)
            << "one undo step back from the reset; none was made on the meters";
    }
}

//==============================================================================
TEST_F (Fader, TheMeterFallsAShareEachTickAndTheHoldWaitsBeforeFollowing)
{
    double now = 100.0;
    // The lambda holds a reference, so assigning to now moves the strip's time. Nothing here waits
    // for real time.
    fader.clock = [&now] { return now; };
    processor->prepareToPlay (48000.0, 512);

    play (0.5f, 4);
    const auto peak = view.outputPeakDb (0);
    // A peak of 0.5 is about -6.02 dB; this makes sure the meter has read the sine before the fall
    // is measured.
    ASSERT_GT (peak, -7.0f);
    fader.timerCallback();
    EXPECT_FLOAT_EQ (fader.getDisplayedLevel (0), peak) << "instant rise";
    EXPECT_FLOAT_EQ (fader.getHoldLevel (0), peak);

    // 40 blocks are about 0.43 s of audio, but the strip's clock stands still meanwhile. No audio
    // is played after this, so quiet stays the level that the ticks fall towards.
    play (0.0f, 40);
    const auto quiet = view.outputPeakDb (0);
    ASSERT_LT (quiet, peak - 10.0f);

    float expected = peak;
    // Runs 36 ticks, the last at 1.188 s. Each one covers 18 % of what is left: from -6 towards
    // -56 dB the first tick gives -15 and the second -22.38. The hold must not move during any of
    // them.
    for (int tick = 1; tick * 0.033 <= 1.2; ++tick)
    {
        now = 100.0 + tick * 0.033;
        fader.timerCallback();
        expected += (quiet - expected) * 0.18f;
        ASSERT_NEAR (fader.getDisplayedLevel (0), expected, 1e-3f) << "tick " << tick;
        ASSERT_FLOAT_EQ (fader.getHoldLevel (0), peak) << "held at " << now - 100.0 << " s";
    }

    now = 100.0 + 1.199;
    fader.timerCallback();
    expected += (quiet - expected) * 0.18f;
    EXPECT_FLOAT_EQ (fader.getHoldLevel (0), peak) << "still held just before 1.2 s";

    now = 100.0 + 1.233;
    fader.timerCallback();
    // The bar's level is brought up to date first, because the hold then moves 8 % of the way
    // towards the new level and not towards that of the tick before.
    expected += (quiet - expected) * 0.18f;
    EXPECT_NEAR (fader.getHoldLevel (0), peak + (expected - peak) * 0.08f, 1e-3f) << "following after 1.2 s";
}

// The hold line turns red above -0.1 dB, and the bar is red in its part above -6 dB only when
// there is an overload.
TEST (FaderMeter, AnOverloadTurnsTheTopOfTheBarAndTheHoldLineRed)
{
    const struct
    {
        const char* name;
        float peak;
        bool overload;
    } cases[] = {
        { "+2 dB", 1.2589f, true },
        { "-6 dB", 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = zarvo::test::makeUnlinkedProcessor();
        view::EqView view (*processor);
        FaderStrip fader (view);
        fader.setSize (84, 620);
        processor->prepareToPlay (48000.0, 512);
        playSine (*processor, c.peak, 4);
        // One tick is enough, since both the bar and the hold rise at once.
        fader.timerCallback();
        // Confirms that the level is on the intended side of the limit, so a failing pixel check
        // below points at the painting.
        ASSERT_EQ (fader.getHoldLevel (0) > -0.1f, c.overload);

        const auto image = picture (fader);
        for (const int x : { 33, 44 }) // the middles of the two meters
        {
            // A pixel row wholly inside the 2 px line.
            const auto holdRow = (int) std::ceil (fader.levelToY (fader.getHoldLevel (0)) - 1.0f);
            // With the hold at +2 dB the line is centred at y 70.67 and covers 69.67 to 71.67, so
            // rounding 69.67 up gives row 70, which lies fully inside it.
            const auto holdLine = image.getPixelAt (x, holdRow);
            EXPECT_EQ (isRed (holdLine), c.overload) << "hold line";
            if (! c.overload)
            {
                EXPECT_GT (holdLine.getBrightness(), 0.7f) << "white below -0.1 dB";
            }
            // In the -6 dB case this row, at y 109, lies above the bar's top at about y 132, so it
            // shows no bar at all.
            EXPECT_EQ (isRed (image.getPixelAt (x, (int) fader.levelToY (-3.0f))), c.overload) << "above -6 dB";
            EXPECT_FALSE (isRed (image.getPixelAt (x, (int) fader.levelToY (-30.0f)))) << "well below -6 dB";
        }
    }
}

//==============================================================================
TEST (FaderRemote, AnotherTrackShowsItsColourAndTheFaderTrimsThatTrack)
{
    // Both processors join the same bus, which lets the editor of one show and edit the other. The
    // region is declared first so that it outlives them.
    zarvo::test::TestRegion region;
    KeltoProcessor own (region.bus()), other (region.bus());
    KeltoEditor editor (own);
    auto& fader = editor.getFader();
    other.getLinkMember().heartbeat(); // no message loop has run its timer yet
    editor.getView().setTarget (other.getLinkSlot());
    ASSERT_TRUE (editor.getView().isRemote());

    const auto image = picture (fader);
    // The other track's gain is still 0 dB, so the thumb's dot is in row 209.
    const auto dot = image.getPixelAt (69, (int) std::round (fader.gainToY (0.0f)));
    const auto colour = juce::Colour (other.getTrackColour());
    EXPECT_NEAR (dot.getRed(), colour.getRed(), 30);
    EXPECT_NEAR (dot.getGreen(), colour.getGreen(), 30);
    EXPECT_NEAR (dot.getBlue(), colour.getBlue(), 30);

    fader.mouseDown (mouseEvent (fader, { 69, 300 }));
    // A sixth of the track is about 84.3 px, and a sixth of the 36 dB span is 6 dB.
    fader.mouseDrag (mouseEvent (fader, { 69, 300 + kTrack / 6.0f }, {}, 1, { 69, 300 })); // 6 dB down
    fader.mouseUp (mouseEvent (fader, { 69, 300 + kTrack / 6.0f }, {}, 1, { 69, 300 }));
    // The change reaches the other processor by way of the message loop, so it cannot be read
    // straight after the release. The undo step is waited for separately, since the gain may
    // arrive before it.
    EXPECT_TRUE (zarvo::test::runMessageLoopUntil (
        [&] { return std::abs (plainValue (other, "out_gain") + 6.0f) < 1e-3f; }));
    EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return other.canUndo(); })) << "the edit is one step there";
    // The editor's own track must be left alone while another one is shown.
    EXPECT_FLOAT_EQ (plainValue (own, "out_gain"), 0.0f);
}
