// The editor window: where each part sits at the design sizes and when scaled or letter-boxed, the
// resize limits that keep its proportions, the dock following the session, every keyboard shortcut
// with its condition and what falls through, and the band menu's items and their undo steps.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace kelto;
using kelto::ui::KeltoEditor;
using zarvo::test::plainValue;
using zarvo::test::setPlainValue;

namespace
{
using Rect = juce::Rectangle<int>;

// One window size to try, with the placement expected from it. The offsets are half of the space
// left over after scaling: a 2000 px window around the 1296 px design leaves 704 px, so offsetX is
// 352, and a 1000 px height around 760 leaves 240, so offsetY is 120.
struct LayoutCase
{
    const char* name;
    bool dock;
    int width, height;
    float scale, offsetX, offsetY;
};

// Checks the bounds of the canvas's parts in design pixels. They do not depend on the window's
// size, because the canvas's transform does the scaling, so the same numbers hold at half size, at
// double size and when letter-boxed.
void expectLayout (KeltoEditor& editor, bool dock)
{
    // The dock takes 560 px, its 546 px and a 14 px gap, so the content moves from 14 to 574. The
    // header is 1268 px wide and ends 14 px from the right edge either way: 14 + 1268 = 1282 of
    // 1296, or 574 + 1268 = 1842 of 1856.
    const int x = dock ? 574 : 14;
    EXPECT_EQ (editor.getCanvas().getBounds(), Rect (0, 0, dock ? 1856 : 1296, 760));
    EXPECT_EQ (editor.getDock().isVisible(), dock);
    if (dock)
    {
        EXPECT_EQ (editor.getDock().getBounds(), Rect (14, 0, 546, 760));
    }
    EXPECT_EQ (editor.getHeader().getBounds(), Rect (x, 12, 1268, 46));
    EXPECT_EQ (editor.getGraph().getBounds(), Rect (x, 66, 1172, 620));
    EXPECT_EQ (editor.getBandPanel().getBounds(), Rect (x, 80, 1172, 184));
    // A 12 px gap follows the 1172 px graph, and 1184 + 84 = 1268 brings the fader's right edge in
    // line with the header's and the footer's.
    EXPECT_EQ (editor.getFader().getBounds(), Rect (x + 1184, 66, 84, 620));
    EXPECT_EQ (editor.getFooter().getBounds(), Rect (x, 694, 1268, 54));
    // The band panel lies over the top of the graph, and the inset is the part it covers: the
    // panel ends at 80 + 184 = 264 and the graph starts at 66, which leaves 198.
    EXPECT_FLOAT_EQ (editor.getGraph().getTopInset(), 198.0f);
    EXPECT_FLOAT_EQ (editor.getGraph().getBottomInset(), 0.0f);
}

class EditorShell : public testing::Test
{
protected:
    // Declared before the processor so that it is destroyed after it: the processor is built on
    // this region's bus.
    zarvo::test::TestRegion region;
    std::unique_ptr<KeltoProcessor> processor = std::make_unique<KeltoProcessor> (region.bus());
};
} // namespace

TEST_F (EditorShell, ChildrenSitWhereTheLayoutPutsThemAtEverySize)
{
    const LayoutCase cases[] = {
        { "design size", false, 1296, 760, 1.0f, 0.0f, 0.0f },
        { "design size with the dock", true, 1856, 760, 1.0f, 0.0f, 0.0f },
        { "half size", false, 648, 380, 0.5f, 0.0f, 0.0f },
        { "double size with the dock", true, 3712, 1520, 2.0f, 0.0f, 0.0f },
        { "too wide: letter-boxed left and right", false, 2000, 760, 1.0f, 352.0f, 0.0f },
        { "too high: letter-boxed above and below", false, 1296, 1000, 1.0f, 0.0f, 120.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the editor is made, because an open editor follows this state only on its
        // timer, and no tick runs here.
        processor->setMixOpen (c.dock);
        KeltoEditor editor (*processor);
        ASSERT_EQ (editor.isDockShown(), c.dock);
        editor.setSize (c.width, c.height);

        expectLayout (editor, c.dock);
        // The translation comes after the scale, so the offsets are in window pixels and are not
        // scaled themselves. The scales used are powers of two and the offsets whole numbers, so
        // the transforms can be compared exactly.
        const auto expected = juce::AffineTransform::scale (c.scale).translated (c.offsetX, c.offsetY);
        EXPECT_EQ (editor.getCanvas().getTransform(), expected);
    }
}

TEST_F (EditorShell, ResizeLimitsKeepTheProportionsOfEachDesignWidth)
{
    for (const bool dock : { false, true })
    {
        SCOPED_TRACE (dock ? "dock shown" : "dock hidden");
        processor->setMixOpen (dock);
        KeltoEditor editor (*processor);
        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        // The limits are 0.7 and 3 times the design size, in whole pixels: 1296 × 0.7 = 907.2
        // gives 907, 1856 × 0.7 = 1299.2 gives 1299, and 760 × 0.7 is 532. At the top, 3 × 1296 =
        // 3888, 3 × 1856 = 5568 and 3 × 760 = 2280.
        EXPECT_EQ (constrainer->getMinimumWidth(), dock ? 1299 : 907);
        EXPECT_EQ (constrainer->getMaximumWidth(), dock ? 5568 : 3888);
        EXPECT_EQ (constrainer->getMinimumHeight(), 532);
        EXPECT_EQ (constrainer->getMaximumHeight(), 2280);
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (dock ? 1856.0 : 1296.0) / 760.0);
        EXPECT_EQ (editor.getWidth(), dock ? 1856 : 1296);
        EXPECT_EQ (editor.getHeight(), 760);
        EXPECT_TRUE (editor.isResizable());
    }
}

TEST_F (EditorShell, OpeningTheMixWidensTheWindowAtTheSameHeightOnTheNextTick)
{
    KeltoEditor editor (*processor);
    editor.setSize (972, 570); // scale 0.75

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('m', {}, 'm')));
    EXPECT_FALSE (editor.isDockShown()) << "the dock follows on the timer, not on the key";
    // Called by hand, since no message loop runs in this test to fire the timer.
    editor.timerCallback();

    EXPECT_TRUE (editor.isDockShown());
    EXPECT_EQ (editor.getWidth(), 1392); // 1856 * 0.75
    EXPECT_EQ (editor.getHeight(), 570);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 1299);
    // The window is at 0.75 here, yet the design numbers still apply, because the bounds are those
    // inside the canvas.
    expectLayout (editor, true);

    // Closing goes the same way back. The height stays at 570, so the scale stays at 0.75 and the
    // width returns to 1296 × 0.75 = 972, along with the narrower design's limits.
    processor->setMixOpen (false);
    editor.timerCallback();
    EXPECT_FALSE (editor.isDockShown());
    EXPECT_EQ (editor.getWidth(), 972);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 907);
}

TEST_F (EditorShell, AHostFrameSmallerThanTheEditorShrinksItKeepingTheProportions)
{
    KeltoEditor editor (*processor);
    juce::Component frame;
    frame.setSize (800, 700);
    frame.addAndMakeVisible (editor);
    editor.setTopLeftPosition (0, 0);

    editor.timerCallback();
    EXPECT_EQ (editor.getWidth(), 800);
    // The width is what binds: 800 / 1296 is about 0.617, while 700 / 760 is about 0.92. The
    // height becomes 760 × 0.617, or 469, and leaves part of the frame's 700 px unused.
    EXPECT_EQ (editor.getHeight(), juce::roundToInt (760.0f * 800.0f / 1296.0f));

    frame.setSize (2000, 2000);
    editor.timerCallback();
    EXPECT_EQ (editor.getWidth(), 800) << "a larger frame leaves the editor alone";
    // The frame is declared last and so is destroyed first; the editor is taken out while both
    // still exist.
    frame.removeChildComponent (&editor);
}

// A user resizing the host's window holds a mouse button on the host's frame, a window that JUCE
// gets no events from: the editor must still see the button and wait for its release.
TEST_F (EditorShell, AButtonHeldOnTheHostsWindowFrameDefersTheShrinkUntilItsRelease)
{
    // An unset DISPLAY yields a null pointer, which juce::String turns into an empty string. The
    // shell is asked for xdotool only when there is a display.
    if (juce::String (std::getenv ("DISPLAY")).isEmpty() || std::system ("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs a display and xdotool";

    KeltoEditor editor (*processor);
    juce::Component frame;
    frame.setSize (800, 700);
    frame.addAndMakeVisible (editor);
    editor.setTopLeftPosition (0, 0);
    // A window of its own, as in a host: JUCE asks the display server only once it has a window.
    frame.addToDesktop (0);

    // This process is connected to the display first: a virtual display with no client left resets,
    // and would forget the press of a client that has gone.
    ASSERT_FALSE (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown());
    // Outside the editor's window (800 × 700 at the origin), as on a host's frame.
    ASSERT_EQ (std::system ("xdotool mousemove 1100 900 mousedown 1"), 0);
    // The frame is already too small for the editor, so this tick would shrink it to 800 if no
    // button were down.
    editor.timerCallback();
    // Read while the button is down but judged after the release, so that a wrong width is
    // reported with the pointer already let go.
    const int widthWhileHeld = editor.getWidth();
    ASSERT_EQ (std::system ("xdotool mouseup 1"), 0);
    EXPECT_EQ (widthWhileHeld, 1296) << "resized while the frame was being dragged";

    editor.timerCallback();
    EXPECT_EQ (editor.getWidth(), 800) << "the release lets the editor fit the frame";
    frame.removeChildComponent (&editor);
    frame.removeFromDesktop();
}

TEST_F (EditorShell, TheRenderScaleFollowsTheWindowScale)
{
    KeltoEditor editor (*processor);
    EXPECT_NEAR (editor.getGraph().getRenderScale(), 1.0f, 0.011f);
    editor.setSize (2592, 1520);
    EXPECT_NEAR (editor.getGraph().getRenderScale(), 2.0f, 0.011f);
    // setSize does not go through the constrainer, so a size below the 907 px minimum can be set
    // here. The window scale is 324 / 1296 = 0.25, but the render scale stops at 0.5.
    editor.setSize (324, 190); // 0.25, clamped
    EXPECT_NEAR (editor.getGraph().getRenderScale(), 0.5f, 0.011f);
}

//==============================================================================
namespace
{
// The values are cast to int and handed to setSelectedBand as they are, so they must stay equal to
// the processor's own codes: a band's index from 0 up, or a negative number for the two states
// without a band.
enum class Selection
{
    none = -1,
    band = 0,
    makeRoom = -2
};

// One key press with the state it meets and what must follow. Each case gets a processor of its
// own, so the order of the cases does not matter and a check may change the processor, for
// instance by undoing.
struct KeyCase
{
    const char* name;
    juce::KeyPress key;
    Selection selection;
    bool linked;
    // What keyPressed must return. False tells JUCE that the key was not consumed, so it can
    // travel on to a parent component.
    bool used;
    // Runs after the key press, while the editor is still open.
    std::function<void (KeltoProcessor&)> expect;
    bool undoFirst = false; // for redo: one step is undone before the key
};

// Builds a key press from a key code and the typed character. The plain letter shortcuts pass
// both, as a real press carries them; the combinations with Ctrl leave the character at 0.
juce::KeyPress key (int code, juce::ModifierKeys modifiers = {}, juce::juce_wchar character = 0)
{
    return juce::KeyPress (code, modifiers, character);
}

const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
// JUCE's commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the shortcuts called
// Ctrl in the cases are Cmd there.
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

// Band 0 is a Bell at +3 dB, recorded; then its gain went to +6 dB and that was recorded too.
void prepareBand (KeltoProcessor& processor)
{
    processor.addBand (0, 1000.0, 3.0, 1.0);
    // Two separate steps give undo and redo something to tell apart: one undo leads from 6 dB to 3
    // dB with the band still there, and one redo leads back to 6 dB.
    processor.pushUndoStep();
    setPlainValue (processor, "b0_gain", 6.0f);
    processor.pushUndoStep();
}

// Compares with the state prepareBand leaves, so it does not suit a case with undoFirst, whose
// gain is 3 dB before the key. It does not look at the selection; cases that care about that check
// it themselves.
void expectUnchanged (KeltoProcessor& processor)
{
    EXPECT_TRUE (isBandUsed (processor.getParameterTree(), 0));
    EXPECT_FLOAT_EQ (plainValue (processor, "b0_gain"), 6.0f);
    EXPECT_FALSE (processor.getSoloFlag (0));
    EXPECT_FLOAT_EQ (plainValue (processor, "b0_dyn"), 0.0f);
    EXPECT_FALSE (processor.isMixOpen());
    EXPECT_FALSE (processor.isOverlayOn());
}
} // namespace

TEST (EditorKeys, EachShortcutActsOnlyUnderItsCondition)
{
    const KeyCase cases[] = {
        { "Delete removes the selected band", key (juce::KeyPress::deleteKey), Selection::band, true, true,
          [] (KeltoProcessor& p) {
              EXPECT_FALSE (isBandUsed (p.getParameterTree(), 0));
              EXPECT_EQ (p.getSelectedBand(), -1);
              p.undo();
              EXPECT_TRUE (isBandUsed (p.getParameterTree(), 0)) << "one undo step brings it back";
          } },
        { "Backspace removes the selected band", key (juce::KeyPress::backspaceKey), Selection::band, true, true,
          [] (KeltoProcessor& p) { EXPECT_FALSE (isBandUsed (p.getParameterTree(), 0)); } },
        { "Shift+Delete does nothing", key (juce::KeyPress::deleteKey, shift), Selection::band, true, false,
          expectUnchanged },
        { "Delete without a selected band", key (juce::KeyPress::deleteKey), Selection::none, true, false,
          expectUnchanged },
        { "Delete on the Make Room page", key (juce::KeyPress::deleteKey), Selection::makeRoom, true, false,
          expectUnchanged },
        { "Ctrl+Z undoes", key ('Z', ctrl), Selection::none, true, true,
          [] (KeltoProcessor& p) { EXPECT_FLOAT_EQ (plainValue (p, "b0_gain"), 3.0f); } },
        { "Ctrl+Shift+Z redoes", key ('Z', ctrlShift), Selection::none, true, true,
          [] (KeltoProcessor& p) { EXPECT_FLOAT_EQ (plainValue (p, "b0_gain"), 6.0f); }, true },
        { "Ctrl+Y redoes", key ('Y', ctrl), Selection::none, true, true,
          [] (KeltoProcessor& p) { EXPECT_FLOAT_EQ (plainValue (p, "b0_gain"), 6.0f); }, true },
        { "s solos the selected band", key ('S', {}, 's'), Selection::band, true, true,
          [] (KeltoProcessor& p) { EXPECT_TRUE (p.getSoloFlag (0)); } },
        { "s without a band falls through", key ('S', {}, 's'), Selection::none, true, false, expectUnchanged },
        { "s on the Make Room page falls through", key ('S', {}, 's'), Selection::makeRoom, true, false,
          expectUnchanged },
        { "d makes the selected band dynamic without an undo step", key ('D', {}, 'd'), Selection::band, true, true,
          [] (KeltoProcessor& p) {
              EXPECT_FLOAT_EQ (plainValue (p, "b0_dyn"), 1.0f);
              // The key's change is the newest state, so nothing lies ahead of it to redo.
              EXPECT_FALSE (p.canRedo());
              p.undo(); // records the unrecorded change first, then steps back over it
              EXPECT_FLOAT_EQ (plainValue (p, "b0_dyn"), 0.0f);
              EXPECT_FLOAT_EQ (plainValue (p, "b0_gain"), 6.0f) << "the step before the key stays";
          } },
        { "d without a band falls through", key ('D', {}, 'd'), Selection::none, true, false, expectUnchanged },
        { "m opens the mix while linked", key ('M', {}, 'm'), Selection::none, true, true,
          [] (KeltoProcessor& p) { EXPECT_TRUE (p.isMixOpen()); } },
        { "m does nothing unlinked", key ('M', {}, 'm'), Selection::none, false, false, expectUnchanged },
        { "o shows the overlay while linked", key ('O', {}, 'o'), Selection::none, true, true,
          [] (KeltoProcessor& p) { EXPECT_TRUE (p.isOverlayOn()); } },
        { "o does nothing unlinked", key ('O', {}, 'o'), Selection::none, false, false, expectUnchanged },
        { "Escape clears the selection", key (juce::KeyPress::escapeKey), Selection::band, true, true,
          [] (KeltoProcessor& p) {
              EXPECT_EQ (p.getSelectedBand(), -1);
              EXPECT_TRUE (isBandUsed (p.getParameterTree(), 0));
          } },
        { "Shift+Escape does nothing", key (juce::KeyPress::escapeKey, shift), Selection::band, true, false,
          [] (KeltoProcessor& p) { EXPECT_EQ (p.getSelectedBand(), 0); } },
        { "another key does nothing", key ('X', {}, 'x'), Selection::band, true, false,
          [] (KeltoProcessor& p) { EXPECT_EQ (p.getSelectedBand(), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each case, and declared before the processor and the editor: they are
        // destroyed in reverse order, the editor first, then the processor it refers to, then the
        // region.
        zarvo::test::TestRegion region;
        auto processor = c.linked ? std::make_unique<KeltoProcessor> (region.bus()) : zarvo::test::makeUnlinkedProcessor();
        // Stops here if the link state is not the one asked for, since the cases for m and o would
        // otherwise test the wrong condition.
        ASSERT_EQ (processor->isLinked(), c.linked);
        prepareBand (*processor);
        // Takes the gain back to 3 dB, so that a result of 6 dB can only come from the redo.
        if (c.undoFirst)
            processor->undo();
        // Set after the preparation, so that the case decides the selection whatever the steps
        // above left behind.
        processor->setSelectedBand (static_cast<int> (c.selection));

        KeltoEditor editor (*processor);
        EXPECT_EQ (editor.keyPressed (c.key), c.used);
        c.expect (*processor);
    }
}

TEST (EditorKeys, EscapeOnAnotherTracksEqReturnsToTheOwnAndKeepsTheSelection)
{
    zarvo::test::TestRegion region;
    KeltoProcessor own (region.bus()), other (region.bus());
    own.addBand (0, 500.0, 2.0, 1.0);
    own.setSelectedBand (0);

    KeltoEditor editor (own);
    // Without a fresh heartbeat the other track could count as gone, and the editor could not be
    // pointed at it.
    other.getLinkMember().heartbeat(); // no message loop has run its timer yet
    editor.getView().setTarget (other.getLinkSlot());
    ASSERT_TRUE (editor.getView().isRemote());

    // Escape does one thing at a time: on another track's EQ it leads back, and the own band 0
    // stays selected. On the own EQ the same key clears the selection, as the case in the table
    // above shows.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.getView().isRemote());
    EXPECT_EQ (own.getSelectedBand(), 0);
}

//==============================================================================
namespace
{
struct MenuItem
{
    juce::String text;
    int id;
    bool ticked, hasSubMenu;
};

// Lists one level of a menu in order, without its separators. The iterator does not enter
// sub-menus, so their items have to be asked for through subMenu.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            items.push_back ({ item.text, item.itemID, item.isTicked, item.subMenu != nullptr });
    }
    return items;
}

// Finds a sub-menu by its item's text; null if there is no such item or it opens no sub-menu. The
// menu owns what the pointer refers to, so the caller must keep the menu alive in a variable while
// using it.
const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// The ids of the ticked items on this level, in menu order. A tick inside a sub-menu does not
// count for its parent.
std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (const auto& item : itemsOf (menu))
        if (item.ticked)
            ids.push_back (item.id);
    return ids;
}
} // namespace

TEST_F (EditorShell, BandMenuOffersSlopeOnlyForCutsAndTicksTheCurrentChoices)
{
    processor->addBand (0, 1000.0, 3.0, 1.0); // Bell
    processor->addBand (3, 40.0, 0.0, 0.7071); // Low Cut
    // Index 5 for the slope and 3 for the placement differ from the Bell's values, so a menu that
    // read the wrong band would show the wrong ticks.
    setPlainValue (*processor, "b1_slope", 5.0f);
    setPlainValue (*processor, "b1_chan", 3.0f);
    setPlainValue (*processor, "b1_dyn", 1.0f);
    processor->setSoloFlag (1, true);
    KeltoEditor editor (*processor);

    EXPECT_TRUE (itemsOf (editor.makeBandMenu (5)).empty()) << "no menu for a band that does not exist";
    EXPECT_TRUE (itemsOf (editor.makeBandMenu (24)).empty());

    const auto bell = editor.makeBandMenu (0);
    EXPECT_EQ (subMenu (bell, "Slope"), nullptr);
    ASSERT_NE (subMenu (bell, "Shape"), nullptr);
    // A sub-menu item's id is a base plus the parameter's value: 100 for the shape, 200 for the
    // placement, 300 for the slope. The Bell is type 0, so 100 is ticked; the Low Cut below is
    // type 3, with placement 3 and slope 5, which gives 103, 203 and 305.
    EXPECT_EQ (tickedIds (*subMenu (bell, "Shape")), std::vector<int> { 100 });
    EXPECT_EQ (tickedIds (*subMenu (bell, "Placement")), std::vector<int> { 200 });
    EXPECT_EQ (tickedIds (bell), std::vector<int> { 3 }) << "only Enabled is ticked";

    const auto cut = editor.makeBandMenu (1);
    ASSERT_NE (subMenu (cut, "Slope"), nullptr);
    EXPECT_EQ (tickedIds (*subMenu (cut, "Shape")), std::vector<int> { 103 });
    EXPECT_EQ (tickedIds (*subMenu (cut, "Placement")), std::vector<int> { 203 });
    EXPECT_EQ (tickedIds (*subMenu (cut, "Slope")), std::vector<int> { 305 });
    // The ids 1, 2 and 3 are Dynamic, Solo and Enabled, all of them on for this band.
    EXPECT_EQ (tickedIds (cut), (std::vector<int> { 1, 2, 3 }));

    const auto slopes = itemsOf (*subMenu (cut, "Slope"));
    ASSERT_EQ (slopes.size(), 8u);
    EXPECT_EQ (slopes.front().text, "6 dB/oct");
    EXPECT_EQ (slopes.back().text, "96 dB/oct");

    const auto top = itemsOf (cut);
    std::vector<juce::String> names;
    for (const auto& item : top)
        names.push_back (item.text);
    // Compares the whole list, so a missing, extra or moved item fails. The Bell's menu differs by
    // having no Slope.
    EXPECT_EQ (names, (std::vector<juce::String> { "Shape", "Placement", "Slope", "Dynamic", "Solo", "Enabled",
                                                   "Reset gain", "Delete band" }));
}

TEST_F (EditorShell, EveryBandMenuResultChangesTheBandAndRecordsOneUndoStep)
{
    struct ResultCase
    {
        int result;
        const char* id; // the parameter the result sets, or null
        float expected;
    };
    // Results 1 and 3 flip a switch from its present state, dynamic from off to on and enabled
    // from on to off, and 4 sets the gain from 5 dB to 0. From 101 up, the expected value is the
    // result less its base: 107 is type 7, 204 placement 4, 302 slope 2.
    const ResultCase cases[] = {
        { 1, "b0_dyn", 1.0f },  { 3, "b0_on", 0.0f },   { 4, "b0_gain", 0.0f },  { 101, "b0_type", 1.0f },
        { 107, "b0_type", 7.0f }, { 204, "b0_chan", 4.0f }, { 302, "b0_slope", 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        // Clears what the previous case left, so that the new band takes index 0 again and the b0_
        // ids refer to it.
        processor->resetToDefault();
        processor->addBand (0, 1000.0, 5.0, 1.0);
        // Records the band before the menu acts. The undo below then ends at this step, with the
        // band present, and not at the empty EQ before it.
        processor->pushUndoStep();
        const auto before = plainValue (*processor, c.id);
        KeltoEditor editor (*processor);

        editor.applyBandMenuResult (0, c.result);
        EXPECT_FLOAT_EQ (plainValue (*processor, c.id), c.expected);
        EXPECT_FALSE (processor->canRedo());
        processor->undo();
        EXPECT_FLOAT_EQ (plainValue (*processor, c.id), before) << "one undo step holds the change";
        EXPECT_TRUE (isBandUsed (processor->getParameterTree(), 0));
    }
}

TEST_F (EditorShell, BandMenuSoloDeleteAndDismiss)
{
    processor->addBand (0, 1000.0, 5.0, 1.0);
    processor->pushUndoStep();
    processor->setSelectedBand (0);
    KeltoEditor editor (*processor);

    editor.applyBandMenuResult (0, 2);
    EXPECT_TRUE (processor->getSoloFlag (0));

    // JUCE reports 0 for a menu closed without a choice, which is why no item uses that id.
    editor.applyBandMenuResult (0, 0);
    EXPECT_TRUE (isBandUsed (processor->getParameterTree(), 0)) << "dismissing changes nothing";
    EXPECT_TRUE (processor->getSoloFlag (0));

    editor.applyBandMenuResult (0, 5);
    EXPECT_FALSE (isBandUsed (processor->getParameterTree(), 0));
    // The panel must let go of the deleted band at once; no timer tick has run in between.
    EXPECT_EQ (editor.getBandPanel().getBand(), -1);
    processor->undo();
    EXPECT_TRUE (isBandUsed (processor->getParameterTree(), 0)) << "delete is one undo step";
}

TEST_F (EditorShell, AMenuAnsweredAfterTheEditorClosedIsDropped)
{
    processor->addBand (0, 1000.0, 5.0, 1.0);
    auto editor = std::make_unique<KeltoEditor> (*processor);
    // JUCE menus answer asynchronously, so the callback can outlive the editor that made it. It is
    // held here as an open menu would hold it.
    const auto answer = editor->bandMenuCallback (0);
    editor.reset();

    // The callback has to notice by itself that the editor is gone. The processor still exists, so
    // a deletion that went through would show in the band checked next.
    answer (5); // "Delete band", chosen after the host closed the window
    EXPECT_TRUE (isBandUsed (processor->getParameterTree(), 0));
}
