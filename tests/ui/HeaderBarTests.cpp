// The header bar: where every button sits at the design size and narrower, with and without the
// track button, and that a tiny header keeps every button inside it and off the others; the preset
// browser on real files in a documents folder of the test's own (none, two, stepping with "<" and
// ">", saving a name of spaces, resetting with its one undo step); A/B pressed twice; what is
// disabled and what acts on the other track while another track's EQ is on screen; the settings
// menu and its build line; MAKE ROOM reacting only to clicks; and dialogs that outlive the editor.
#include "../link/TestRegion.h"
#include "BarTestSupport.h"
#include "EditorTestSupport.h"
#include "plugin/BuildInfo.h"
#include "ui/HeaderBar.h"
#include "ui/widgets/FontSet.h"

#include <gtest/gtest.h>

using namespace kelto;
using kelto::ui::HeaderBar;
using kelto::ui::KeltoEditor;
using zarvo::test::click;
using zarvo::test::MenuLine;
using zarvo::test::plainValue;
using zarvo::test::runMessageLoopUntil;
using zarvo::test::setPlainValue;
using Control = HeaderBar::Control;
using Rect = juce::Rectangle<int>;

namespace
{
// One expected button. The y of 10 and the height of 26 are the same for the whole row, so they
// stand in the checks and not here.
struct Placement
{
    Control control;
    int x, width;
};

// The right group is the same in every case at 1268: A/B 688, COPY 724, UNDO 798, REDO 858, MAKE
// ROOM 932, DELTA 1034, BYPASS 1106, SETTINGS 1186 ... 1268.
const std::vector<Placement> rightGroup = {
    { Control::ab, 688, 32 },        { Control::copy, 724, 56 },  { Control::undo, 798, 56 },
    { Control::redo, 858, 56 },      { Control::makeRoom, 932, 96 }, { Control::delta, 1034, 66 },
    { Control::bypass, 1106, 74 },   { Control::settings, 1186, 82 },
};

// Lays out "<", the preset button, ">" and SAVE from x on, with gaps of 4, 4 and 8 px. For x = 150
// and a preset width of 220 they start at 150, 182, 406 and 442, and SAVE ends at 498.
std::vector<Placement> presetGroup (int x, int presetWidth)
{
    return { { Control::previous, x, 28 },
             { Control::preset, x + 32, presetWidth },
             { Control::next, x + 36 + presetWidth, 28 },
             { Control::save, x + 72 + presetWidth, 56 } };
}

juce::String nameOfWidth (int captionWidth)
{
    // A caption made of "M"s whose width in the measuring font comes closest to the wanted one.
    const auto font = kelto::ui::makeFont (kelto::ui::fonts().medium, 13.125f);
    juce::String name;
    // Tests the name with one more letter before adding it, so the result stays within
    // captionWidth. It is empty if not even one "M" fits.
    while (font.getStringWidthFloat (name + "M") <= (float) captionWidth)
        name << "M";
    return name;
}
} // namespace

TEST (HeaderBarLayout, EveryButtonSitsWhereTheRowsPutIt)
{
    zarvo::test::TestRegion region;
    KeltoProcessor linked (region.bus());
    auto unlinked = zarvo::test::makeUnlinkedProcessor();
    // The track button shows its name in upper case, so a name made of "M"s is measured exactly as
    // it will be drawn.
    const auto mid = nameOfWidth (60);
    const auto measure = kelto::ui::makeFont (kelto::ui::fonts().medium, 13.125f);
    // The button is expected to be the caption plus 30 px. As the caption is at most 60 px wide,
    // this gives at most 90, well under the maximum of 150, so the case tests the width that
    // follows the text.
    const auto midWidth = (int) measure.getStringWidthFloat (mid) + 30;

    struct Case
    {
        const char* name;
        bool linked;
        juce::String trackName;
        int width;
        std::vector<Placement> left;
        int trackWidth; // 0: no track button
    };
    // With a track button the preset group starts 14 px after it: 150 + 70 + 14 = 234 for the
    // shortest button and 150 + 150 + 14 = 314 for the widest. Without one it starts at 150
    // itself. At 1000 px the preset button shrinks to 118, so SAVE ends at 396 and A/B follows at
    // 420.
    const Case cases[] = {
        { "no track button", false, {}, 1268, presetGroup (150, 220), 0 },
        { "a short track name: the button's minimum", true, "A", 1268, presetGroup (234, 220), 70 },
        { "a middling track name", true, mid, 1268, presetGroup (150 + midWidth + 14, 220), midWidth },
        { "a long track name: the button's maximum", true, juce::String::repeatedString ("W", 40), 1268,
          presetGroup (314, 220), 150 },
        { "narrower: the preset button gives way", false, {}, 1000, presetGroup (150, 118), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& processor = c.linked ? linked : *unlinked;
        // The two processors are shared by all cases, so the name of the previous case has to be
        // replaced before the new header is built.
        processor.setTrackName (c.trackName);
        view::EqView view (processor);
        HeaderBar header (view);
        header.setSize (c.width, 46);

        auto expected = c.left;
        // The right group keeps its distance from the right edge. At 1000 px everything moves left
        // by 268: A/B from 688 to 420 and SETTINGS from 1186 to 918, where it ends at exactly
        // 1000.
        for (auto placement : rightGroup)
            expected.push_back ({ placement.control, placement.x - (1268 - c.width), placement.width });

        for (const auto& placement : expected)
            EXPECT_EQ (header.getButton (placement.control).getBounds(), Rect (placement.x, 10, placement.width, 26))
                << "control " << (int) placement.control;

        EXPECT_EQ (header.getButton (Control::track).isVisible(), c.trackWidth > 0);
        // The bounds of a hidden track button are not part of the layout, so they are compared
        // only when it should be visible.
        if (c.trackWidth > 0)
        {
            EXPECT_EQ (header.getButton (Control::track).getBounds(), Rect (150, 10, c.trackWidth, 26));
        }
    }
}

TEST (HeaderBarLayout, ATinyHeaderLeavesNoButtonOutsideItOrOverAnother)
{
    zarvo::test::TestRegion region;
    KeltoProcessor linked (region.bus());
    linked.setTrackName ("A LONG TRACK NAME");
    auto unlinked = zarvo::test::makeUnlinkedProcessor();

    // The track button takes room of its own, so a row with it runs out of space at a different
    // point than a row without it.
    for (auto* processor : { unlinked.get(), &linked })
    {
        SCOPED_TRACE (processor == &linked ? "with the track button" : "without the track button");
        view::EqView view (*processor);
        HeaderBar header (view);

        // The same header is resized step by step, so bounds left over from a wider layout would
        // be noticed. At width 0 the check below leaves only x = 0 with no width.
        for (const int width : { 600, 200, 0 })
        {
            header.setSize (width, 46);
            for (int i = 0; i < HeaderBar::kNumControls; ++i)
            {
                auto& button = header.getButton ((Control) i);
                const auto bounds = button.getBounds();
                // This holds for hidden buttons as well; only the overlap check leaves them out.
                EXPECT_TRUE (bounds.getX() >= 0 && bounds.getRight() <= width)
                    << width << " wide, control " << i;

                // What the row cannot hold shrinks to nothing rather than sliding under a neighbour.
                for (int j = i + 1; j < HeaderBar::kNumControls; ++j)
                {
                    auto& other = header.getButton ((Control) j);
                    if (button.isVisible() && other.isVisible())
                    {
                        EXPECT_FALSE (bounds.intersects (other.getBounds()))
                            << width << " wide, controls " << i << " and " << j << ": " << bounds.toString()
                            << " and " << other.getBounds().toString();
                    }
                }
            }
        }
    }
}

TEST (HeaderBarLayout, ARenamedTrackResizesItsButton)
{
    zarvo::test::TestRegion region;
    KeltoProcessor processor (region.bus());
    view::EqView view (processor);
    HeaderBar header (view);
    header.setSize (1268, 46);

    processor.setTrackName ("A");
    // The header's size does not change here, so refresh has to redo the layout itself and not
    // merely exchange the caption.
    header.refresh();
    EXPECT_EQ (header.getButton (Control::track).getWidth(), 70);
    EXPECT_EQ (header.getButton (Control::track).getButtonText(), "A");

    processor.setTrackName (juce::String::repeatedString ("W", 40));
    header.refresh();
    EXPECT_EQ (header.getButton (Control::track).getWidth(), 150);
    // The neighbours have to move along: the widest button ends at 300, and "<" follows 14 px
    // later.
    EXPECT_EQ (header.getButton (Control::previous).getX(), 314);
}

//==============================================================================
namespace
{
// Gives each preset test its own documents folder, an unlinked processor and a standalone header,
// and counts how often the header reports a change of state.
class HeaderPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before anything is written, so that the tests cannot touch the real presets of
        // whoever runs them. A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_EQ (KeltoProcessor::presetsFolder().getFullPathName(), home.presets().getFullPathName())
            << "the test's own documents folder";
        header.onStateChanged = [this] { ++stateChanges; };
    }

    // A preset file as the processor writes it, with out_gain at a value of its own.
    void writePreset (const juce::String& name, float outGain)
    {
        // The old gain is put back after saving, so when a test later finds the preset's value, it
        // must have come from loading the file. Saving also makes the name the current one, which
        // is why some tests reset it.
        const auto before = plainValue (*processor, "out_gain");
        setPlainValue (*processor, "out_gain", outGain);
        ASSERT_TRUE (processor->savePreset (name));
        setPlainValue (*processor, "out_gain", before);
    }

    // Returns the name to "Default". It goes straight to the processor, so the header's change
    // count stays as it was.
    void resetName() { processor->resetToDefault(); }

    // The order of these members matters. The folder comes first, so it is in place before the
    // processor and is removed after it; the view refers to the processor and the header to the
    // view, so each is built after what it uses and destroyed before it.
    zarvo::test::TemporaryHome home;
    std::unique_ptr<KeltoProcessor> processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view { *processor };
    HeaderBar header { view };
    // Counts only what the header reports through onStateChanged; calls made directly on the
    // processor do not appear in it.
    int stateChanges = 0;
};
} // namespace

TEST_F (HeaderPresets, WithNoPresetFilesTheMenuOffersOnlyItsActionsAndTheArrowsDoNothing)
{
    const std::vector<MenuLine> expected = {
        { "No user presets yet", -1, false },
        { "---" },
        { juce::String::fromUTF8 ("Save as\xe2\x80\xa6").toStdString(), 1 },
        { "Reset to default", 2 },
        { "Open presets folder", 3 },
    };
    // The menu is built and compared without being shown, so no popup has to be opened or
    // dismissed.
    EXPECT_EQ (zarvo::test::linesOf (header.makePresetMenu (KeltoProcessor::listPresets())), expected);

    // With an empty list there is nothing to step to, in either direction. The click must neither
    // change the name nor report a change nor leave an undo step.
    click (header.getButton (Control::next));
    click (header.getButton (Control::previous));
    EXPECT_EQ (header.getButton (Control::preset).getButtonText(), "Default");
    EXPECT_EQ (stateChanges, 0);
    EXPECT_FALSE (processor->canUndo());
}

TEST_F (HeaderPresets, TheArrowsStepThroughTheFilesInOrderAndWrapAround)
{
    // Written in reverse alphabetical order, so that the expected "Bass" before "Vocal" cannot
    // come from the order of saving.
    writePreset ("Vocal", -2.0f);
    writePreset ("Bass", -1.0f);
    ASSERT_EQ (KeltoProcessor::listPresets().size(), 2);

    // One click: the name it starts from, the arrow, and the name and output gain it must lead to.
    // The gain proves that the file was loaded and not just its name shown.
    struct Step
    {
        const char* from;
        Control arrow;
        const char* loads;
        float outGain;
    };
    // From "Default", which matches no file, ">" loads the first and "<" the second-to-last,
    // which of two files is the first as well.
    const Step steps[] = {
        { "Default", Control::next, "Bass", -1.0f },   { "Default", Control::previous, "Bass", -1.0f },
        { "Bass", Control::next, "Vocal", -2.0f },     { "Vocal", Control::next, "Bass", -1.0f },
        { "Bass", Control::previous, "Vocal", -2.0f }, { "Vocal", Control::previous, "Bass", -1.0f },
    };

    // The rows depend on each other: apart from the two that start at "Default", each begins at
    // the preset the row before it loaded. Reordering them breaks the chain, which the ASSERT on
    // the name reports.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.from) + (step.arrow == Control::next ? " >" : " <"));
        // Needed for the first row too, since writePreset has left "Bass" as the current name.
        if (juce::String (step.from) == "Default")
            resetName();
        ASSERT_EQ (processor->getPresetName(), step.from);
        // Read after the reset and before the click, so the difference belongs to the click alone.
        // Every step must report exactly one change.
        const auto changesBefore = stateChanges;

        click (header.getButton (step.arrow));
        EXPECT_EQ (processor->getPresetName(), step.loads);
        EXPECT_EQ (header.getButton (Control::preset).getButtonText(), step.loads);
        EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), step.outGain);
        EXPECT_EQ (stateChanges, changesBefore + 1);
    }
}

TEST_F (HeaderPresets, TheMenuListsTheFilesTicksTheCurrentOneAndLoadsAChoice)
{
    writePreset ("Vocal", -2.0f);
    writePreset ("Bass", -1.0f);
    const auto presets = KeltoProcessor::listPresets();
    // Loaded through the processor and not the menu, so the change count is still 0 when the menu
    // choice below raises it to 1.
    processor->loadPreset (presets[1]);

    // A preset's id is 1000 plus its index in the list, far from the ids 1 to 3 of the actions.
    // The current preset is the only ticked line.
    const std::vector<MenuLine> expected = {
        { "Bass", 1000 },
        { "Vocal", 1001, true, true },
        { "---" },
        { juce::String::fromUTF8 ("Save as\xe2\x80\xa6").toStdString(), 1 },
        { "Reset to default", 2 },
        { "Open presets folder", 3 },
    };
    EXPECT_EQ (zarvo::test::linesOf (header.makePresetMenu (presets)), expected);

    // The list passed in has to be the one the menu was made from, because the result is only an
    // index into it: 1000 means presets[0], "Bass".
    header.applyPresetMenuResult (1000, presets);
    EXPECT_EQ (header.getButton (Control::preset).getButtonText(), "Bass");
    EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), -1.0f);
    EXPECT_EQ (stateChanges, 1);

    // The values sit at the edges: 0 is what JUCE returns for a dismissed menu, 999 and 1002 lie
    // just outside the two presets, and 4 follows the last action.
    for (const int nothing : { 0, 1002, 999, -1, 4 })
        header.applyPresetMenuResult (nothing, presets);
    EXPECT_EQ (processor->getPresetName(), "Bass");
    EXPECT_EQ (stateChanges, 1) << "dismissing or an unknown choice does nothing";
}

TEST_F (HeaderPresets, SavingOnlyWhatIsLeftAfterTrimmingAndOnlyOnSave)
{
    struct Case
    {
        const char* typed;
        int result;
        const char* file; // nullptr: nothing written
    };
    // The only row that writes a file has to come last: the folder is shared by all rows, and the
    // rows before it expect it to be empty. Result 1 is the save button, 0 is cancelling. The last
    // row also shows that a trailing tab is trimmed like the spaces.
    const Case cases[] = {
        { "     ", 1, nullptr },
        { "", 1, nullptr },
        { "Warm Vocal", 0, nullptr },
        { "  Warm Vocal \t", 1, "Warm Vocal.kelto" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.typed + "\", result " + juce::String (c.result));
        header.applySavePresetResult (c.result, c.typed);
        EXPECT_EQ (KeltoProcessor::listPresets().size(), c.file != nullptr ? 1 : 0);
        if (c.file != nullptr)
        {
            // The file name is checked on disk, as a list with one entry would not reveal spaces
            // kept in the name.
            EXPECT_TRUE (home.presets().getChildFile (c.file).existsAsFile());
            EXPECT_EQ (header.getButton (Control::preset).getButtonText(), "Warm Vocal");
        }
        else
        {
            EXPECT_EQ (header.getButton (Control::preset).getButtonText(), "Default");
        }
    }
}

TEST_F (HeaderPresets, TheSaveDialogOffersTheCurrentNameButNotDefault)
{
    for (const char* name : { "Default", "Bass" })
    {
        SCOPED_TRACE (name);
        // Saving makes "Bass" the current name, which the dialog then has to offer. In the first
        // round nothing is saved, so the name is still "Default".
        if (juce::String (name) != "Default")
            processor->savePreset (name);

        const auto window = header.makeSavePresetWindow();
        EXPECT_EQ (window->getName(), "Save preset");
        // Fatal, so that a missing field is reported here before its contents are read.
        ASSERT_NE (window->getTextEditor ("name"), nullptr);
        // "Default" stands for no preset being chosen, so it is not offered as a file name and the
        // field starts empty.
        EXPECT_EQ (window->getTextEditorContents ("name"), juce::String (name) == "Default" ? "" : name);
        EXPECT_EQ (window->getNumButtons(), 2);
    }
}

TEST_F (HeaderPresets, ResetToDefaultClearsTheSelectionAndIsOneUndoStep)
{
    writePreset ("Bass", -1.0f);
    processor->loadPreset (KeltoProcessor::listPresets()[0]);
    // Adds what a preset name alone would not cover: a band in use and a selection, both of which
    // the reset has to clear.
    processor->addBand (0, 500.0, 4.0, 1.0);
    processor->setSelectedBand (0);
    // Records the state with the band, so the reset becomes a step of its own and a single undo
    // comes back to exactly this point.
    processor->pushUndoStep();
    // The changes above went past the header, so it has to be told to read the processor again.
    header.refresh();
    ASSERT_EQ (header.getButton (Control::preset).getButtonText(), "Bass");

    // Id 2 is "Reset to default". It runs through the header, so this is the one action here that
    // raises the change count.
    header.applyPresetMenuResult (2, KeltoProcessor::listPresets());
    EXPECT_EQ (header.getButton (Control::preset).getButtonText(), "Default");
    EXPECT_EQ (processor->getSelectedBand(), -1);
    EXPECT_FALSE (isBandUsed (processor->getParameterTree(), 0));
    EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), 0.0f);
    EXPECT_EQ (stateChanges, 1);
    EXPECT_TRUE (header.getButton (Control::undo).isEnabled());

    // The band and the gain of -1 dB have to return together; two separate steps would leave one
    // of them at its default.
    processor->undo();
    EXPECT_TRUE (isBandUsed (processor->getParameterTree(), 0)) << "one undo step takes the reset back";
    EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), -1.0f);
    EXPECT_TRUE (processor->canRedo());
}

//==============================================================================
TEST (HeaderAB, PressingABTwiceReturnsToTheFirstStateAndTheButtonFollows)
{
    // A whole editor is used here, so the button is tested inside the header the editor builds for
    // itself.
    auto processor = zarvo::test::makeUnlinkedProcessor();
    KeltoEditor editor (*processor);
    auto& header = editor.getHeader();
    auto& ab = header.getButton (Control::ab);

    // B holds -6 dB, A 0 dB.
    click (ab);
    // Set while B is active. The click back to A must bring 0 dB again, which shows that the slots
    // hold separate states.
    setPlainValue (*processor, "out_gain", -6.0f);
    click (ab);
    // The loop below counts on starting from A with 0 dB, so anything else ends the test here.
    ASSERT_FALSE (processor->isSlotB());
    ASSERT_FLOAT_EQ (plainValue (*processor, "out_gain"), 0.0f);

    // Two full rounds, because a switch that overwrites the slot it leaves with the wrong state
    // might show only on the second visit.
    for (const bool toB : { true, false, true, false })
    {
        SCOPED_TRACE (toB ? "to B" : "to A");
        click (ab);
        EXPECT_EQ (processor->isSlotB(), toB);
        EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), toB ? -6.0f : 0.0f);
        EXPECT_EQ (ab.getButtonText(), toB ? "B" : "A");
        EXPECT_EQ (ab.getToggleState(), toB) << "B shows the underline";
    }

    // Switched elsewhere (the caption follows on the next tick at the latest).
    processor->switchAB();
    // The processor was switched behind the header's back, so the tick is called by hand to make
    // the button catch up.
    header.timerCallback();
    EXPECT_EQ (ab.getButtonText(), "B");
    EXPECT_TRUE (ab.getToggleState());
}

TEST (HeaderAB, CopyFillsTheOtherSlotAndChangesNothingElse)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    HeaderBar header (view);
    int stateChanges = 0;
    header.onStateChanged = [&stateChanges] { ++stateChanges; };

    // A gain other than the default, so that B holding 4 dB after the switch can only come from
    // the copy.
    setPlainValue (*processor, "out_gain", 4.0f);
    click (header.getButton (Control::copy));
    // Copying leaves the active slot as it is, so there is no change to report and A stays
    // selected.
    EXPECT_EQ (stateChanges, 0);
    EXPECT_FALSE (processor->isSlotB());

    click (header.getButton (Control::ab));
    EXPECT_TRUE (processor->isSlotB());
    EXPECT_FLOAT_EQ (plainValue (*processor, "out_gain"), 4.0f) << "B got the copy";
}

//==============================================================================
namespace
{
// Waits for conditions that depend on the other instance, with 5000 in place of the helper's
// default for its second argument.
bool runUntil (const std::function<bool()>& condition)
{
    return runMessageLoopUntil (condition, 5000);
}
} // namespace

TEST (HeaderRemote, AnotherTracksEqDisablesTheOwnInstancesButtonsAndSwitchesThatTrack)
{
    zarvo::test::TestRegion region;
    KeltoProcessor own (region.bus()), other (region.bus());
    own.setTrackName ("Own");
    other.setTrackName ("Other");
    setPlainValue (own, "out_gain", 2.0f);
    own.pushUndoStep(); // the own EQ can undo, the other one cannot

    KeltoEditor editor (own);
    auto& header = editor.getHeader();
    // These act on presets, slots and the name of the own instance, so they make no sense for
    // another track. They are checked as enabled first; otherwise finding them disabled later
    // would prove nothing.
    const Control ownOnly[] = { Control::previous, Control::next, Control::preset, Control::save,
                                Control::ab, Control::copy, Control::track };
    for (const auto control : ownOnly)
        EXPECT_TRUE (header.getButton (control).isEnabled()) << (int) control;
    EXPECT_TRUE (header.getButton (Control::undo).isEnabled());

    // The track button's caption is checked right after the switch, so the other name must have
    // reached the bus before.
    ASSERT_TRUE (runUntil ([&] { return region.bus()->slotTrackName (other.getLinkSlot()) == "Other"; }));
    editor.getView().setTarget (other.getLinkSlot());
    ASSERT_TRUE (editor.getView().isRemote());

    for (const auto control : ownOnly)
        EXPECT_FALSE (header.getButton (control).isEnabled()) << (int) control;
    // The own history does have a step, so an UNDO button that still looked at the own processor
    // would be enabled here.
    EXPECT_FALSE (header.getButton (Control::undo).isEnabled()) << "the other track's flags, not the own";
    EXPECT_EQ (header.getButton (Control::track).getButtonText(), "OTHER");

    // Disabled buttons ignore clicks.
    click (header.getButton (Control::ab));
    // A button that had merely been greyed out would have switched the own instance to B.
    EXPECT_FALSE (own.isSlotB());
    // Called directly, so the disabled button cannot stop it: renameTrack itself has to refuse,
    // and no dialog may be open afterwards.
    header.renameTrack();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The switches act on the other track.
    click (header.getButton (Control::delta));
    click (header.getButton (Control::bypass));
    click (header.getButton (Control::makeRoom));
    // The clicks are carried to the other processor over the link, so their effect is waited for.
    EXPECT_TRUE (runUntil ([&] {
        return plainValue (other, "delta") == 1.0f && plainValue (other, "bypass") == 1.0f
               && plainValue (other, "mr_on") == 1.0f;
    }));
    // A selection of -2 stands for the MAKE ROOM page. It belongs to the view of the other track,
    // and the own instance's selection stays at -1.
    EXPECT_EQ (editor.getView().selectedBand(), -2) << "MAKE ROOM opens its page of the other track";
    // The three switches are 0 or 1, so a sum of 0 means that all of them are still off.
    EXPECT_EQ (plainValue (own, "delta") + plainValue (own, "bypass") + plainValue (own, "mr_on"), 0.0f);
    EXPECT_EQ (own.getSelectedBand(), -1);

    // The settings menu writes the other track's analyser.
    header.applySettingsMenuResult (104);
    EXPECT_TRUE (runUntil ([&] { return plainValue (other, "an_speed") == 4.0f; }));
    EXPECT_EQ (plainValue (own, "an_speed"), 2.0f);

    // UNDO and REDO follow the flags the other track publishes.
    EXPECT_TRUE (runUntil ([&] {
        // Refreshed on every try, because the flags arrive at some later time and the header has
        // to read them again to show them.
        header.refresh();
        return header.getButton (Control::undo).isEnabled() && ! header.getButton (Control::redo).isEnabled();
    })) << "MAKE ROOM's click recorded a step there";
    // The undo also takes effect on the other side, and an enabled REDO is the sign that it has
    // come back.
    click (header.getButton (Control::undo));
    EXPECT_TRUE (runUntil ([&] {
        header.refresh();
        return header.getButton (Control::redo).isEnabled();
    }));
    // The step pushed at the start is still there and nothing can be redone, so the remote UNDO
    // did not touch the own history.
    EXPECT_TRUE (own.canUndo() && ! own.canRedo()) << "the own history is untouched";

    // Back on the own EQ, the buttons must be usable again at once, with the own name on the track
    // button.
    editor.getView().setTarget (-1);
    for (const auto control : ownOnly)
        EXPECT_TRUE (header.getButton (control).isEnabled()) << (int) control;
    EXPECT_EQ (header.getButton (Control::track).getButtonText(), "OWN");
}

//==============================================================================
TEST (HeaderSwitches, MakeRoomOpensItsPageOnlyWhenClicked)
{
    // An editor is needed rather than a lone header, because undo and redo below go through its
    // view.
    auto processor = zarvo::test::makeUnlinkedProcessor();
    KeltoEditor editor (*processor);
    auto& makeRoom = editor.getHeader().getButton (Control::makeRoom);

    click (makeRoom);
    EXPECT_FLOAT_EQ (plainValue (*processor, "mr_on"), 1.0f);
    // One click does three things: it turns the switch on, selects the page (-2) and records an
    // undo step.
    EXPECT_EQ (processor->getSelectedBand(), -2);
    EXPECT_TRUE (processor->canUndo()) << "the click is one undo step";

    // Changes of "mr_on" that are not clicks move the button but open no page and record nothing.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        float mrOn;
    };
    // The order counts: undo needs the step the click recorded, redo needs that undo, and every
    // row turns the switch to the opposite of the row before. A button that did not move would
    // therefore fail in each of them.
    const Case cases[] = {
        { "undo", [&] { editor.getView().undo(); }, 0.0f },
        { "redo", [&] { editor.getView().redo(); }, 1.0f },
        { "automation off", [&] { setPlainValue (*processor, "mr_on", 0.0f); }, 0.0f },
        { "automation on", [&] { setPlainValue (*processor, "mr_on", 1.0f); }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared first, so that a page opened by the change would show up as -2.
        processor->setSelectedBand (-1);
        c.change();
        // The button may follow the parameter a little later, so its state is waited for; the
        // parameter itself is checked afterwards.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return makeRoom.getToggleState() == (c.mrOn > 0.5f); }));
        EXPECT_FLOAT_EQ (plainValue (*processor, "mr_on"), c.mrOn);
        EXPECT_EQ (processor->getSelectedBand(), -1);
    }
    // The switch is on again after the last row. One undo takes back the click and must leave the
    // history empty, so the two automation changes recorded nothing.
    editor.getView().undo();
    EXPECT_FLOAT_EQ (plainValue (*processor, "mr_on"), 0.0f);
    EXPECT_FALSE (processor->canUndo()) << "only the click was recorded";
}

TEST (HeaderSwitches, DeltaAndBypassFollowTheirParameters)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    HeaderBar header (view);

    for (const char* id : { "delta", "bypass" })
    {
        SCOPED_TRACE (id);
        // Picks the button that belongs to the parameter, so both switches run through the same
        // checks.
        auto& button = header.getButton (juce::String (id) == "delta" ? Control::delta : Control::bypass);
        click (button);
        EXPECT_FLOAT_EQ (plainValue (*processor, id), 1.0f);
        // The click turned it on, so turning the parameter off from outside shows the other
        // direction: parameter to button.
        setPlainValue (*processor, id, 0.0f);
        zarvo::test::pollAttachments();
        EXPECT_FALSE (button.getToggleState());
    }
}

//==============================================================================
TEST (HeaderSettings, TheMenuTicksTheCurrentChoicesAndEndsWithTheBuild)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    HeaderBar header (view);
    // Chosen so that the ticks land at different positions: the second speed, the last resolution
    // and the first tilt. A tick stuck at one index would fail in at least one submenu.
    setPlainValue (*processor, "an_speed", 1.0f);
    setPlainValue (*processor, "an_res", 3.0f);
    setPlainValue (*processor, "an_tilt", 0.0f);

    const auto build = buildInfo();
    // An empty commit would still give a matching line with empty brackets, so it is ruled out
    // first.
    ASSERT_STRNE (build.commit, "");
    const auto buildLine = juce::String ("Zarvo EQ 0.0.0 (") + build.commit + ")";
    const std::vector<MenuLine> expected = {
        { "Analyzer", 0, true, false, true },
        { "Speed", 0, true, false, false, true },
        { "Resolution", 0, true, false, false, true },
        { "Tilt", 0, true, false, false, true },
        { "---" },
        { "Show note names with cents", 1 },
        { "---" },
        { buildLine.toStdString(), -1, false },
    };
    const auto menu = header.makeSettingsMenu();
    const auto lines = zarvo::test::linesOf (menu);
    // Fatal, because the loop below reads both lists by the same index.
    ASSERT_EQ (lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].text, expected[i].text);
        EXPECT_EQ (lines[i].enabled, expected[i].enabled) << lines[i].text;
        EXPECT_EQ (lines[i].header, expected[i].header) << lines[i].text;
        // The id of a section header is left out of the comparison, as a header cannot be chosen.
        // This is why the lines are compared field by field and not as a whole.
        if (! lines[i].header)
        {
            EXPECT_EQ (lines[i].id, expected[i].id) << lines[i].text;
        }
    }

    struct Sub
    {
        const char* name;
        std::vector<std::string> items;
        int firstId, ticked;
    };
    // A choice's id is the submenu's first id plus the parameter value: "an_speed" 1 gives 101,
    // "an_res" 3 gives 203 and "an_tilt" 0 gives 300.
    const Sub subs[] = {
        { "Speed", { "Very Slow", "Slow", "Medium", "Fast", "Very Fast" }, 100, 101 },
        { "Resolution", { "Low", "Medium", "High", "Maximum" }, 200, 203 },
        { "Tilt", { "0 dB/oct", "1.5 dB/oct", "3 dB/oct", "4.5 dB/oct", "6 dB/oct" }, 300, 300 },
    };
    for (const auto& sub : subs)
    {
        SCOPED_TRACE (sub.name);
        const auto* subMenu = zarvo::test::subMenuOf (menu, sub.name);
        // Fatal, since the pointer is dereferenced in the next step.
        ASSERT_NE (subMenu, nullptr);
        const auto items = zarvo::test::linesOf (*subMenu);
        ASSERT_EQ (items.size(), sub.items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, sub.items[i]);
            EXPECT_EQ (items[i].id, sub.firstId + (int) i);
            // Comparing every item and not just the chosen one also catches a second tick.
            EXPECT_EQ (items[i].ticked, items[i].id == sub.ticked);
        }
    }
}

TEST (HeaderSettings, EachChoiceWritesItsParameter)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    HeaderBar header (view);

    struct Case
    {
        int result;
        const char* id;
        float value;
    };
    // Choice 1 appears twice because it toggles: the first turns the note names on, the second off
    // again. The others set a fixed value, the id minus 100, 200 or 300, so 302 writes 2.
    const Case cases[] = {
        { 1, "show_notes", 1.0f }, { 1, "show_notes", 0.0f }, { 100, "an_speed", 0.0f }, { 104, "an_speed", 4.0f },
        { 203, "an_res", 3.0f },   { 300, "an_tilt", 0.0f },  { 302, "an_tilt", 2.0f },
    };
    for (const auto& c : cases)
    {
        header.applySettingsMenuResult (c.result);
        EXPECT_FLOAT_EQ (plainValue (*processor, c.id), c.value) << "choice " << c.result;
    }

    // A copy of the whole state, so that an unknown id writing to some unexpected parameter is
    // noticed as well.
    const auto before = processor->getParameterTree().copyState();
    // 0 is a dismissed menu, 2 follows the note name entry, 99 lies just before the speeds and 400
    // beyond the tilts.
    for (const int nothing : { 0, -1, 2, 99, 400 })
        header.applySettingsMenuResult (nothing);
    EXPECT_TRUE (processor->getParameterTree().copyState().isEquivalentTo (before));
}

//==============================================================================
TEST (HeaderTrackName, RenamingSetsTheUserNameAndEmptyFollowsTheDaw)
{
    // Only a linked instance shows a track button, so the renaming tests need a bus.
    zarvo::test::TestRegion region;
    KeltoProcessor processor (region.bus());
    view::EqView view (processor);
    HeaderBar header (view);
    auto& track = header.getButton (Control::track);
    ASSERT_TRUE (track.isVisible());

    const auto window = header.makeRenameWindow();
    EXPECT_EQ (window->getName(), "Track name");
    // The field shows the name set by the user, and there is none yet. The name the track goes by
    // without one is not offered as if it had been typed.
    EXPECT_EQ (window->getTextEditorContents ("name"), "");

    // The spaces around the name are dropped. The spelling is stored as typed, and only the button
    // shows it in capitals.
    header.applyRenameResult (1, "  Lead Vox  ");
    EXPECT_EQ (processor.getUserTrackName(), "Lead Vox");
    EXPECT_EQ (track.getButtonText(), "LEAD VOX");
    EXPECT_EQ (track.accentColour, juce::Colour (processor.getTrackColour()));
    EXPECT_EQ (header.makeRenameWindow()->getTextEditorContents ("name"), "Lead Vox");

    // Result 0 is cancelling, so the text is ignored whatever it says.
    header.applyRenameResult (0, "Ignored");
    EXPECT_EQ (processor.getUserTrackName(), "Lead Vox");

    // Here an empty text is a valid answer, unlike in the save dialog: it removes the user's name,
    // and the button goes back to the name the processor reports.
    header.applyRenameResult (1, "");
    EXPECT_EQ (processor.getUserTrackName(), "");
    EXPECT_EQ (track.getButtonText(), processor.getTrackName().toUpperCase());
}

TEST (HeaderTrackName, AnUnlinkedInstanceHasNoTrackButton)
{
    // Without a bus there are no other tracks to tell apart, so the button stays hidden and the
    // preset group takes its place at 150.
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    HeaderBar header (view);
    EXPECT_FALSE (header.getButton (Control::track).isVisible());
}

//==============================================================================
TEST (HeaderDialogs, ADialogThatOutlivesTheEditorSkipsItsAction)
{
    // If the late dialog did save its preset, the file would land in this temporary folder, where
    // the check at the end finds it.
    zarvo::test::TemporaryHome home;
    zarvo::test::TestRegion region;
    KeltoProcessor processor (region.bus());

    struct Case
    {
        const char* name;
        std::function<void (HeaderBar&)> open;
    };
    const Case cases[] = {
        { "save preset", [] (HeaderBar& header) { header.savePresetAs(); } },
        { "rename track", [] (HeaderBar& header) { header.renameTrack(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Held by pointer so that it can be destroyed while its dialog is still open. The
        // processor lives on, as it does when only the plugin window is closed.
        auto editor = std::make_unique<KeltoEditor> (processor);
        c.open (editor->getHeader());
        auto& modal = *juce::ModalComponentManager::getInstance();
        // Exactly one dialog may be open; one left over from the previous case would also fail
        // here.
        ASSERT_EQ (modal.getNumModalComponents(), 1);
        // A SafePointer turns null when its component is deleted, which is how the test sees the
        // window go without touching freed memory.
        juce::Component::SafePointer<juce::AlertWindow> window (
            dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)));
        ASSERT_NE (window, nullptr);

        // The editor goes first, and only then is the dialog accepted with result 1. Its callback
        // therefore runs when the header it was opened from no longer exists.
        editor.reset();
        window->getTextEditor ("name")->setText ("Ghost");
        window->exitModalState (1);
        // JUCE delivers the result of a modal component through the message loop, so the loop has
        // to run before the callback can act and delete the window.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return window == nullptr; })) << "the callback deletes the window";

        // Both traces are checked in each case: no "Ghost" preset on disk and no user name on the
        // processor, which outlived the editor and could still have been changed.
        EXPECT_TRUE (KeltoProcessor::listPresets().isEmpty());
        EXPECT_EQ (processor.getUserTrackName(), "");
    }
}
