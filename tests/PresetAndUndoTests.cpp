// Presets, the A/B slots and the undo history: file format and names, what loading touches, the
// 100-step limit, and the order of undo and redo around loads, switches and new edits.
#include "plugin/KeltoProcessor.h"
#include "plugin/PresetFiles.h"

#include <gtest/gtest.h>

using namespace kelto;

namespace
{
// The preset folder setting lives outside the fixture, so each test points it at a temporary
// folder of its own and clears it at the end. Otherwise one test's files could turn up in
// another's list.
class Presets : public testing::Test
{
protected:
    void SetUp() override
    {
        // TemporaryFile only picks a path, so the folder has to be made before a preset can be
        // written into it.
        folder.getFile().createDirectory();
        presetFiles::setFolderForTesting (folder.getFile());
    }
    void TearDown() override { presetFiles::setFolderForTesting ({}); }

    float value (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }

    // Moves the parameter without recording an undo step. Tests use it where the history must not
    // learn of a change from them; edit does both.
    void set (const char* id, float plain)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // One completed user edit, as the editor records it.
    void edit (const char* id, float plain)
    {
        set (id, plain);
        processor.pushUndoStep();
    }

    // Declared before the processor, so it is destroyed after it and the folder outlives the
    // object that uses it.
    juce::TemporaryFile folder { "presets" };
    KeltoProcessor processor;
};
} // namespace

TEST_F (Presets, SaveWritesTheStateTreeAsXml)
{
    set ("out_gain", 2.5f);
    ASSERT_TRUE (processor.savePreset ("Bright Mix"));
    EXPECT_EQ (processor.getPresetName(), "Bright Mix");

    const auto file = folder.getFile().getChildFile ("Bright Mix.kelto");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KeltoState");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Bright Mix");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.0.0");
    // The track name belongs to the session, so it stays out of the preset although the processor
    // holds it.
    EXPECT_FALSE (xml->hasAttribute ("trackName"));
    // One child per parameter, so values still at their defaults are written too.
    EXPECT_EQ (xml->getNumChildElements(), 383);
}

TEST_F (Presets, NamesNeverLeaveTheFolder)
{
    struct Case
    {
        const char* name;
        const char* file; // nullptr: refused
    };
    // Separators and the colon are dropped, not replaced: "../../escape" loses both slashes and
    // keeps its four dots, which makes an ordinary file name inside the folder. A name of only
    // dots or blanks is refused, and savePreset returns false.
    const Case cases[] = {
        { "a/b:c", "abc.kelto" },
        { "../../escape", "....escape.kelto" },
        { "/etc/passwd", "etcpasswd.kelto" },
        { "..", nullptr },
        { "   ", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        const bool saved = processor.savePreset (c.name);
        EXPECT_EQ (saved, c.file != nullptr) << c.name;
        if (c.file != nullptr)
        {
            EXPECT_TRUE (folder.getFile().getChildFile (c.file).existsAsFile()) << c.name;
        }
    }

    for (const auto& file : KeltoProcessor::listPresets())
        EXPECT_EQ (file.getParentDirectory(), folder.getFile());
}

TEST_F (Presets, ListIsSortedIgnoringCase)
{
    for (const char* name : { "beta", "Alpha", "gamma" })
        processor.savePreset (name);
    // Neither of these may be listed: a preset one folder down, and a file with another extension
    // beside the presets.
    folder.getFile().getChildFile ("sub").createDirectory();
    folder.getFile().getChildFile ("sub/hidden.kelto").replaceWithText ("<KeltoState/>");
    folder.getFile().getChildFile ("notes.txt").replaceWithText ("x");

    juce::StringArray names;
    for (const auto& file : KeltoProcessor::listPresets())
        names.add (file.getFileName());
    EXPECT_EQ (names.joinIntoString (","), "Alpha.kelto,beta.kelto,gamma.kelto");
}

TEST_F (Presets, LoadRestoresParametersButNotTheSession)
{
    set ("out_gain", -4.0f);
    processor.savePreset ("Quiet");
    set ("out_gain", 3.0f);
    processor.setSelectedBand (2);
    processor.setTrackName ("Bass");
    processor.setSoloFlag (0, true);

    ASSERT_TRUE (processor.loadPreset (folder.getFile().getChildFile ("Quiet.kelto")));
    EXPECT_FLOAT_EQ (value ("out_gain"), -4.0f);
    EXPECT_EQ (processor.getPresetName(), "Quiet");
    EXPECT_EQ (processor.getSelectedBand(), 2);
    EXPECT_EQ (processor.getUserTrackName(), "Bass");
    // Solo is the exception among the session values set above: loading clears it, while the
    // selection and the track name stay.
    EXPECT_FALSE (processor.getSoloFlag (0));
}

TEST_F (Presets, NameComesFromTheFileWhenMissing)
{
    // The root has no presetName attribute, so the name is taken from the file, without its
    // extension. A single PARAM is enough for the load to succeed.
    const auto file = folder.getFile().getChildFile ("Warm Vocal.kelto");
    file.replaceWithText ("<?xml version=\"1.0\"?><KeltoState><PARAM id=\"b0_gain\" value=\"2\"/></KeltoState>");
    ASSERT_TRUE (processor.loadPreset (file));
    EXPECT_EQ (processor.getPresetName(), "Warm Vocal");
    EXPECT_FLOAT_EQ (value ("b0_gain"), 2.0f);
}

TEST_F (Presets, BadFilesAreRefusedWithoutChange)
{
    set ("out_gain", 1.5f);
    const auto dir = folder.getFile();
    dir.getChildFile ("text.kelto").replaceWithText ("hello");
    dir.getChildFile ("other.kelto").replaceWithText ("<OtherState/>");
    dir.getChildFile ("cut.kelto").replaceWithText ("<KeltoState><PARAM id=\"out_gain\" val");
    dir.getChildFile ("empty.kelto").replaceWithText ("");

    // What JUCE's parser cannot be trusted with: a document type (here pulling another file's text
    // into the preset's name), a processing instruction in the content (it loops for ever) and
    // nesting deep enough to exhaust the stack.
    dir.getChildFile ("elsewhere.txt").replaceWithText ("<!ENTITY x \"text of another file\">");
    dir.getChildFile ("doctype.kelto").replaceWithText ("<?xml version=\"1.0\"?><!DOCTYPE KeltoState SYSTEM "
                                                        "\"elsewhere.txt\"><KeltoState presetName=\"&x;\"/>");
    dir.getChildFile ("instruction.kelto").replaceWithText ("<KeltoState><?pi?>text</KeltoState>");
    dir.getChildFile ("deep.kelto").replaceWithText ("<KeltoState>" + juce::String::repeatedString ("<a>", 6000)
                                                     + "</KeltoState>");

    for (const char* name : { "text.kelto", "other.kelto", "cut.kelto", "empty.kelto", "missing.kelto",
                              "doctype.kelto", "instruction.kelto", "deep.kelto" })
    {
        EXPECT_FALSE (processor.loadPreset (dir.getChildFile (name))) << name;
        // Checked after each file, so a failure names the file that caused the change. The name
        // check also shows that no text from elsewhere.txt got in through the document type.
        EXPECT_NEAR (value ("out_gain"), 1.5f, 1.0e-5f) << name;
        EXPECT_EQ (processor.getPresetName(), "Default") << name;
    }
    EXPECT_FALSE (processor.loadPreset (dir)); // a folder
}

TEST_F (Presets, UndoAfterLoadReturnsAndRedoComesBack)
{
    edit ("out_gain", 1.0f);
    // Set without recording, then the edit below goes back to 1.0, so that undoing the load has a
    // value other than the preset's to return to.
    set ("out_gain", -6.0f);
    processor.savePreset ("Low");
    edit ("out_gain", 1.0f);

    // No pushUndoStep follows: the load has to be undoable by itself.
    processor.loadPreset (folder.getFile().getChildFile ("Low.kelto"));
    processor.undo();
    EXPECT_FLOAT_EQ (value ("out_gain"), 1.0f);
    processor.redo();
    EXPECT_FLOAT_EQ (value ("out_gain"), -6.0f);
}

TEST_F (Presets, HistoryKeepsOneHundredSteps)
{
    // The small term in i keeps values apart when i % 60 repeats: edit 1 gives -14.49 and edit 61
    // gives -13.89. It matters because recording an unchanged state adds no step. The values stay
    // within the 30 dB range, so none is clipped.
    for (int i = 1; i <= 150; ++i)
        edit ("out_gain", static_cast<float> (i % 60) * 0.5f - 15.0f + 0.01f * static_cast<float> (i));

    int undos = 0;
    while (processor.canUndo())
    {
        processor.undo();
        ++undos;
    }
    // The limit of 100 counts the current state too, which leaves 99 to step back through. Of 150
    // edits, 51 to 150 remain.
    EXPECT_EQ (undos, 99);
    const float oldest = value ("out_gain");
    processor.undo();
    EXPECT_FLOAT_EQ (value ("out_gain"), oldest);
}

TEST_F (Presets, NewEditAfterUndoDropsTheRedo)
{
    edit ("b0_gain", 3.0f);
    edit ("b0_gain", 6.0f);
    processor.undo();
    EXPECT_FLOAT_EQ (value ("b0_gain"), 3.0f);
    EXPECT_TRUE (processor.canRedo());
    edit ("b0_gain", 9.0f);
    EXPECT_FALSE (processor.canRedo());
}

TEST_F (Presets, UndoKeepsAnUnrecordedEditForRedo)
{
    edit ("b0_gain", 3.0f);
    set ("b0_gain", 5.0f); // not yet recorded
    // The pending 5.0 has to be kept before stepping back. Otherwise undo would go from 3.0 to the
    // default 0.0 and the 5.0 would be lost to redo.
    processor.undo();
    EXPECT_FLOAT_EQ (value ("b0_gain"), 3.0f);
    processor.redo();
    EXPECT_FLOAT_EQ (value ("b0_gain"), 5.0f);
}

TEST_F (Presets, SwitchingTwiceReturnsAndRecordsTwoSteps)
{
    set ("out_gain", 2.0f);
    processor.copyToOtherSlot();
    edit ("out_gain", -2.0f);
    // Read before the switches, because they record steps themselves and would hide a missing one
    // from the edit.
    const bool couldUndo = processor.canUndo();

    processor.switchAB();
    EXPECT_TRUE (processor.isSlotB());
    EXPECT_FLOAT_EQ (value ("out_gain"), 2.0f);
    processor.switchAB();
    EXPECT_FALSE (processor.isSlotB());
    EXPECT_FLOAT_EQ (value ("out_gain"), -2.0f);

    EXPECT_TRUE (couldUndo);
    // Each switch is one step: the first undo goes back to slot B's 2.0, the second to the -2.0
    // that slot A held before the first switch.
    processor.undo();
    EXPECT_FLOAT_EQ (value ("out_gain"), 2.0f);
    processor.undo();
    EXPECT_FLOAT_EQ (value ("out_gain"), -2.0f);
}

TEST_F (Presets, CopyThenSwitchChangesOnlyTheSlotFlag)
{
    set ("b3_freq", 250.0f);
    processor.copyToOtherSlot();
    processor.switchAB();
    EXPECT_TRUE (processor.isSlotB());
    EXPECT_NEAR (value ("b3_freq"), 250.0f, 0.01f);
}

TEST_F (Presets, ResetToDefaultRestoresEverything)
{
    processor.addBand (0, 300.0, -3.0, 2.0);
    processor.pushUndoStep();
    processor.setSelectedBand (0);
    processor.savePreset ("Something");
    processor.resetToDefault();

    EXPECT_EQ (processor.getPresetName(), "Default");
    // Unlike loading a preset, a reset also drops the selection. It does not empty the history, so
    // canUndo still holds below.
    EXPECT_EQ (processor.getSelectedBand(), -1);
    EXPECT_FALSE (processor.bandSettings (0).active);
    EXPECT_TRUE (processor.canUndo());
}

TEST_F (Presets, FreshInstanceHasNothingToUndo)
{
    EXPECT_FALSE (processor.canUndo());
    EXPECT_FALSE (processor.canRedo());
    processor.undo();
    processor.redo();
    processor.pushUndoStep(); // nothing changed: no new step
    EXPECT_FALSE (processor.canUndo());
}
