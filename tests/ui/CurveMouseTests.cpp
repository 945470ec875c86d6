// Editing bands on the graph with synthetic JUCE mouse events, through a real editor: which node a
// press takes, position, Q and fine drags and a Ctrl switch mid-drag that does not jump, bands added
// by double-click by frequency (and none when all 24 are used), a right click on an empty spot, the
// double-click reset of a cut and of a bell, the wheel, and solo while held. Every completed edit
// must leave exactly one undo step: one undo brings back the values from before it, and the next
// one the state from before the test's bands.
#include "CurveTestSupport.h"

#include "plugin/ParameterLayout.h"

#include <gtest/gtest.h>

using namespace kelto;
using zarvo::test::GraphFixture;

namespace
{
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };

struct BandValues
{
    float frequency, gain, q;
};

// Reads the three values back from the parameters, so expectations compare what was actually
// stored, after any float rounding, and not the literals passed to addBand.
BandValues valuesOf (GraphFixture& f, int band)
{
    return { f.value (bandParameterId (band, "freq")), f.value (bandParameterId (band, "gain")),
             f.value (bandParameterId (band, "q")) };
}

void expectValues (const BandValues& actual, const BandValues& expected, const char* when)
{
    // Frequency and Q are compared by ratio, so 1000 Hz may be off by 0.2 Hz and 20 Hz by only
    // 0.004 Hz. Gain needs an absolute tolerance because its expected value is often 0, where a
    // relative one would shrink to nothing.
    EXPECT_NEAR (actual.frequency, expected.frequency, expected.frequency * 2.0e-4f) << when;
    EXPECT_NEAR (actual.gain, expected.gain, 2.0e-3f) << when;
    EXPECT_NEAR (actual.q, expected.q, expected.q * 2.0e-4f) << when;
}

/** The bands the test starts from, recorded as one undo step after the processor's first. */
void recordSetup (GraphFixture& f)
{
    f.processor->pushUndoStep();
    // Starts the count afresh, so a later check for one ended edit concerns only the gesture under
    // test.
    f.editsEnded = 0;
}

/** One undo gives back `before` for the band; a second one the state before the test's bands. */
void expectOneUndoStep (GraphFixture& f, int band, const BandValues& before)
{
    // The two undos together pin the step count. If the gesture had left no step, this first undo
    // would already remove the band; if it had left an extra one, the second undo would still find
    // the band in use.
    f.processor->undo();
    expectValues (valuesOf (f, band), before, "after one undo");
    EXPECT_TRUE (isBandUsed (f.processor->getParameterTree(), band)) << "after one undo";
    f.processor->undo();
    EXPECT_FALSE (isBandUsed (f.processor->getParameterTree(), band)) << "the second undo goes before the setup";
}

int usedBands (GraphFixture& f)
{
    int used = 0;
    for (int band = 0; band < kNumBands; ++band)
        used += isBandUsed (f.processor->getParameterTree(), band) ? 1 : 0;
    return used;
}

/** Pixels per dB of gain drag: 2R / U. */
float gainPerPixel (GraphFixture& f)
{
    // The scale runs from -R to +R over its height in pixels. With R = 12 dB over 480 px, for
    // example, one pixel is 24 / 480 = 0.05 dB.
    return 2.0f * f.graph().getDisplayRange() / f.graph().getGeometry().gainScaleHeight();
}
} // namespace

TEST (CurveMouse, PressTakesTheSelectedNodeElseTheNearestElseTheLowerIndex)
{
    // Band 1 stands 10 px right of bands 0 and 2. At offset 8 the selected band 0 is 8 px away and
    // still beats band 1 at 2 px; at 13.5 it is beyond the 13 px reach, so band 1 at 3.5 px is
    // taken. At -2 band 1 is 12 px away and the tie is between bands 0 and 2.
    const struct
    {
        const char* what;
        int selected;
        float offset; // pointer right of band 0's node
        int expected;
    } cases[] = {
        { "nearer node wins", -1, 7.0f, 1 },         // 7 px from band 0, 3 px from band 1
        { "selected node within 13 px wins though farther", 0, 8.0f, 0 },
        { "selected node out of reach: the nearest", 0, 13.5f, 1 },
        { "equal distance: the lower index", -1, -2.0f, 0 }, // bands 0 and 2 share a node
        { "equal distance: the selected one", 2, -2.0f, 2 },
        { "nothing within 13 px", -1, -20.0f, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFixture f;
        auto& graph = f.graph();
        f.addBand (0, 1000.0, 0.0, 1.0);
        const auto node = graph.nodePosition (0);
        // Placed through pixels and not by a fixed frequency, because the distances in the table
        // are pixel distances. The table also relies on the three bands being given indices 0, 1
        // and 2 in the order they are added.
        f.addBand (0, graph.xToFrequency (node.x + 10.0f), 0.0, 1.0);
        f.addBand (0, 1000.0, 0.0, 1.0);
        f.view().setSelectedBand (c.selected);
        graph.refresh();

        const juce::Point<float> pointer (node.x + c.offset, node.y);
        // Asked before the press, since the answer depends on the selection and the press itself
        // may change that.
        EXPECT_EQ (graph.bandAt (pointer), c.expected);
        zarvo::test::press (graph, pointer);
        EXPECT_EQ (graph.getSelectedBand(), c.expected == -1 ? -1 : c.expected);
        // The graph and the view must agree on the selection after each press, including when
        // nothing was hit.
        EXPECT_EQ (f.view().selectedBand(), graph.getSelectedBand());
        zarvo::test::release (graph, pointer);
    }
}

TEST (CurveMouse, DragsMovePositionQAndFinely)
{
    // Screen y grows downwards, so a negative dy is a drag up. Q changes by the factor 2^(pixels
    // up / 60), and Shift divides the way by five: 300 px up counts as 60 px and gives 2, while 60
    // px down gives 2^-1 = 0.5.
    const struct
    {
        const char* what;
        juce::ModifierKeys mods;
        int type;
        float dx, dy;
        float frequencyX; // pixels right of the node where the frequency lands, -1: unchanged
        float gainPixels; // pixels of gain drag
        float qFactor;
    } cases[] = {
        { "position: frequency under the pointer, gain by the way up", {}, 0, 40.0f, -30.0f, 40.0f, 30.0f, 1.0f },
        { "Shift: five times finer", shift, 0, 100.0f, -50.0f, 20.0f, 10.0f, 1.0f },
        { "Ctrl: Q, 60 px up doubles it", ctrl, 0, 40.0f, -60.0f, -1.0f, 0.0f, 2.0f },
        { "Ctrl and Shift: 300 px up doubles Q", ctrl.withFlags (juce::ModifierKeys::shiftModifier), 0, 0.0f, -300.0f,
          -1.0f, 0.0f, 2.0f },
        { "Alt: Q too, 60 px down halves it", alt, 0, 0.0f, 60.0f, -1.0f, 0.0f, 0.5f },
        { "a cut has no gain: up shapes its Q", {}, 3, 30.0f, -60.0f, 30.0f, 0.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFixture f;
        auto& graph = f.graph();
        const int band = f.addBand (c.type, 1000.0, 0.0, 1.0);
        recordSetup (f);
        const auto before = valuesOf (f, band);
        // Taken before the drag, which moves the node; the expected frequency is measured from
        // this starting point.
        const auto node = graph.nodePosition (band);
        const float perPixel = gainPerPixel (f);

        zarvo::test::dragPath (graph, { node, node + juce::Point<float> (c.dx, c.dy) }, c.mods);

        const float frequency = c.frequencyX < 0.0f ? before.frequency : (float) graph.xToFrequency (node.x + c.frequencyX);
        // The band starts at 0 dB, so the expected gain is simply the pixels of gain drag times
        // the dB per pixel.
        expectValues (valuesOf (f, band), { frequency, c.gainPixels * perPixel, c.qFactor }, "after the drag");
        EXPECT_EQ (f.editsEnded, 1);
        // Mode 0 means no drag is running; the next test sees 1 for position and 3 for Q.
        EXPECT_EQ (graph.getDragMode(), 0);
        expectOneUndoStep (f, band, before);
    }
}

// The whole sequence is one press, so switching modes twice must neither end the edit nor add an
// undo step. Each switch takes its event as the new starting point for what is measured relative
// to the pointer.
TEST (CurveMouse, CtrlPressedMidDragSwitchesToQWithoutAJumpAndBack)
{
    GraphFixture f;
    auto& graph = f.graph();
    const int band = f.addBand (0, 1000.0, 0.0, 1.0);
    recordSetup (f);
    const auto before = valuesOf (f, band);
    const auto node = graph.nodePosition (band);
    const float perPixel = gainPerPixel (f);
    const auto at = [node] (float dx, float dy) { return node + juce::Point<float> (dx, dy); };

    zarvo::test::press (graph, node);
    zarvo::test::drag (graph, at (30, -40), node);
    const BandValues moved { (float) graph.xToFrequency (node.x + 30.0f), 40.0f * perPixel, 1.0f };
    expectValues (valuesOf (f, band), moved, "position drag");

    // The pointer has moved another 20 px right and 20 px up since the last event, yet neither
    // that way nor the new modifier may alter a value.
    zarvo::test::drag (graph, at (50, -60), node, ctrl);
    EXPECT_EQ (graph.getDragMode(), 3);
    expectValues (valuesOf (f, band), moved, "the event that switches changes nothing");

    // 120 - 60 = 60 px above the point of the switch, hence exactly twice the Q. Measured from the
    // press it would be 120 px and four times the Q.
    zarvo::test::drag (graph, at (50, -120), node, ctrl);
    expectValues (valuesOf (f, band), { moved.frequency, moved.gain, 2.0f }, "Q measured from the switch");

    // The last 10 px up arrive together with the release of Ctrl and count neither for Q nor for
    // gain.
    zarvo::test::drag (graph, at (80, -130), node);
    EXPECT_EQ (graph.getDragMode(), 1);
    expectValues (valuesOf (f, band), { moved.frequency, moved.gain, 2.0f }, "releasing Ctrl changes nothing");

    zarvo::test::drag (graph, at (100, -130), node);
    // Frequency follows the pointer itself, so it lands at +100 px and not at the earlier +30 px
    // plus the 20 px moved since. Gain is relative and the height has not changed since Ctrl was
    // released, so it stays.
    expectValues (valuesOf (f, band), { (float) graph.xToFrequency (node.x + 100.0f), moved.gain, 2.0f },
                  "position again, from where Ctrl was released");

    zarvo::test::release (graph, at (100, -130));
    EXPECT_EQ (f.editsEnded, 1);
    expectOneUndoStep (f, band, before);
}

TEST (CurveMouse, DoubleClickOnTheEmptyGraphAddsABandByFrequency)
{
    // The gain at the pointer only sets the height of the click. A cut ignores it and gets 0 dB, a
    // bell takes it over, and 55 dB is limited to 30.
    const struct
    {
        const char* what;
        double frequency, gainAtPointer;
        bool wideRange;
        int type;
        float gain, q;
    } cases[] = {
        { "40 Hz: a Low Cut whatever the height", 40.0, 2.0, false, 3, 0.0f, 0.7071f },
        { "15 kHz: a High Cut", 15000.0, -2.0, false, 4, 0.0f, 0.7071f },
        { "1 kHz: a Bell at the height clicked", 1000.0, 2.5, false, 0, 2.5f, 1.0f },
        { "1 kHz near the top of a 30 dB scale: the gain stops at +30", 1000.0, 55.0, true, 0, 30.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFixture f;
        auto& graph = f.graph();
        if (c.wideRange)
        {
            zarvo::test::setPlainValue (*f.processor, "db_range", 3.0f);
            // The scale has to be in its final state before gainToY turns the gain into a height
            // below, or the click would land at another gain.
            graph.settleRange();
        }
        f.editsEnded = 0;
        const juce::Point<float> point (graph.frequencyToX (c.frequency), graph.gainToY (c.gainAtPointer));
        // The 55 dB row lies beyond the 30 dB scale but must still be inside the plot; otherwise
        // the case would not test the gain limit at all.
        ASSERT_TRUE (graph.getGeometry().containsPoint (point.x, point.y));

        zarvo::test::doubleClick (graph, point);

        ASSERT_TRUE (isBandUsed (f.processor->getParameterTree(), 0));
        EXPECT_EQ (juce::roundToInt (f.value ("b0_type")), c.type);
        expectValues (valuesOf (f, 0), { (float) graph.xToFrequency (point.x), c.gain, c.q }, "the new band");
        EXPECT_EQ (graph.getSelectedBand(), 0);
        EXPECT_EQ (f.editsEnded, 1);

        // No setup step was recorded here, as there were no bands to record, so a single undo must
        // lead back to the empty graph.
        f.processor->undo();
        EXPECT_FALSE (isBandUsed (f.processor->getParameterTree(), 0)) << "one undo takes the band away";
    }
}

TEST (CurveMouse, DoubleClickWithAllBandsUsedAddsNothing)
{
    GraphFixture f;
    for (int band = 0; band < kNumBands; ++band)
        f.addBand (0, 20.0, 0.0, 1.0);
    // All bands sit at 20 Hz and 0 dB, well away from the click at 1 kHz and 6 dB, so the
    // double-click meets an empty spot and not a node it would reset.
    recordSetup (f);
    auto& graph = f.graph();

    zarvo::test::doubleClick (graph, { graph.frequencyToX (1000.0), graph.gainToY (6.0) });

    EXPECT_EQ (usedBands (f), kNumBands);
    EXPECT_EQ (f.editsEnded, 0) << "no edit, no undo step";
    // Also rules out that a used band was taken over for the new one.
    EXPECT_NEAR (f.value ("b0_freq"), 20.0f, 1.0e-3f);
}

TEST (CurveMouse, RightPressOnAnEmptySpotKeepsTheSelectionAndAddsNothing)
{
    GraphFixture f;
    auto& graph = f.graph();
    f.addBand (0, 100.0, 0.0, 1.0);
    graph.selectBand (0);
    int menus = 0;
    // Counts the calls, so the test can tell a press that asks for a menu from one that does not.
    graph.onBandMenu = [&menus] (int) { ++menus; };
    const juce::Point<float> empty (graph.frequencyToX (2000.0), graph.gainToY (3.0));

    graph.mouseDown (zarvo::test::mouseEvent (graph, empty, juce::ModifierKeys::rightButtonModifier));
    graph.mouseUp (zarvo::test::mouseEvent (graph, empty, juce::ModifierKeys::rightButtonModifier));

    EXPECT_EQ (graph.getSelectedBand(), 0);
    EXPECT_EQ (usedBands (f), 1);
    EXPECT_EQ (menus, 0);

    // On a node the right button opens that band's menu, and selects it first.
    graph.selectBand (-1);
    const auto node = graph.nodePosition (0);
    graph.mouseDown (zarvo::test::mouseEvent (graph, node, juce::ModifierKeys::rightButtonModifier));
    graph.mouseUp (zarvo::test::mouseEvent (graph, node, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (graph.getSelectedBand(), 0);
    EXPECT_EQ (f.editsEnded, 0) << "a menu is no drag";
}

TEST (CurveMouse, DoubleClickOnANodeResetsGainOrQ)
{
    // Each row starts away from the reset value, so the change shows. A cut has no gain and resets
    // Q; the bell and the shelf reset gain and must keep their Q, and the frequency stays in every
    // row.
    const struct
    {
        const char* what;
        int type;
        float gain, q;
        BandValues after;
    } cases[] = {
        { "Low Cut: Q back to 0.7071", 3, 0.0f, 2.0f, { 100.0f, 0.0f, 0.7071f } },
        { "Bell: gain back to 0, Q kept", 0, 6.0f, 3.0f, { 100.0f, 0.0f, 3.0f } },
        { "High Shelf: gain back to 0", 2, -4.0f, 0.5f, { 100.0f, 0.0f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFixture f;
        const int band = f.addBand (c.type, 100.0, c.gain, c.q);
        recordSetup (f);
        const auto before = valuesOf (f, band);

        zarvo::test::doubleClick (f.graph(), f.graph().nodePosition (band));

        expectValues (valuesOf (f, band), c.after, "after the double-click");
        expectOneUndoStep (f, band, before);
    }
}

TEST (CurveMouse, WheelShapesQOrGain)
{
    // The band starts at 2 dB and Q 1. One unit multiplies Q by 2^1.5 or, with Ctrl, adds 3 dB;
    // Shift takes a quarter of that, so Ctrl and Shift down gives 2 - 0.75 = 1.25 dB. Without
    // vertical movement -deltaX counts instead, so -1 acts like one unit up.
    const struct
    {
        const char* what;
        juce::ModifierKeys mods;
        float deltaX, deltaY;
        float gain, q;
    } cases[] = {
        { "up one unit: Q times 2^1.5", {}, 0.0f, 1.0f, 2.0f, 2.828427f },
        { "Shift: Q times 2^0.375", shift, 0.0f, 1.0f, 2.0f, 1.2968396f },
        { "horizontal only: minus deltaX", {}, -1.0f, 0.0f, 2.0f, 2.828427f },
        { "Ctrl: gain, 3 dB per unit", ctrl, 0.0f, 1.0f, 5.0f, 1.0f },
        { "Ctrl and Shift down: -0.75 dB", ctrl.withFlags (juce::ModifierKeys::shiftModifier), 0.0f, -1.0f, 1.25f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFixture f;
        auto& graph = f.graph();
        const int band = f.addBand (0, 1000.0, 2.0, 1.0);
        recordSetup (f);
        const auto before = valuesOf (f, band);

        // The braces zero the remaining fields too, so the event is neither reversed, smooth nor
        // inertial.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        graph.mouseWheelMove (zarvo::test::mouseEvent (graph, graph.nodePosition (band), c.mods), wheel);

        expectValues (valuesOf (f, band), { 1000.0f, c.gain, c.q }, "after the wheel");
        // A wheel move has no release to close it, so each one must begin and end its own edit.
        EXPECT_EQ (f.editsEnded, 1);
        expectOneUndoStep (f, band, before);
    }
}

TEST (CurveMouse, SoloModeSolosABandOnlyWhileHeld)
{
    GraphFixture f;
    auto& graph = f.graph();
    const int band = f.addBand (0, 1000.0, 0.0, 1.0);
    const auto node = graph.nodePosition (band);

    zarvo::test::press (graph, node);
    EXPECT_FALSE (f.view().isSolo (band)) << "solo mode off";
    zarvo::test::release (graph, node);

    // Sets the state without a click notification, so the press that follows has to go by the
    // button's toggle state.
    graph.getSoloModeButton().setToggleState (true, juce::dontSendNotification);
    zarvo::test::press (graph, node);
    EXPECT_TRUE (f.view().isSolo (band));
    zarvo::test::drag (graph, node + juce::Point<float> (20.0f, 0.0f), node);
    EXPECT_TRUE (f.view().isSolo (band)) << "a press that drags still solos";
    EXPECT_NEAR (f.value ("b0_freq"), graph.xToFrequency (node.x + 20.0f), 0.5f);
    // The solo must end with the release even though the press had turned into a drag.
    zarvo::test::release (graph, node);
    EXPECT_FALSE (f.view().isSolo (band));
}
