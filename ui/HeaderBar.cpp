/*
 * Runs the strip of header buttons: it builds them from a table, lays them out, and turns clicks
 * into calls on the processor or the view. Presets, A/B, copy and the track name go to the
 * processor, while undo, redo and the analyser settings go through the view and so reach the EQ on
 * screen. MAKE ROOM, DELTA and BYPASS are tied to parameters by attachments, which rebind() makes
 * anew. What the other buttons show is polled: refresh() runs on a timer and after each change
 * made here. Menus and dialogs are asynchronous, and their callbacks check that the header still
 * exists.
 */
#include "HeaderBar.h"

#include "plugin/BuildInfo.h"
#include "plugin/ParameterLayout.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

namespace kelto::ui
{
namespace
{
// The longest that a change made elsewhere, such as a new track name, normally waits before the
// header shows it.
constexpr int kTimerMs = 250;
constexpr int kButtonHeight = 26;

// The right group, from the right edge leftwards.
constexpr int kSettingsWidth = 82, kBypassWidth = 74, kDeltaWidth = 66, kMakeRoomWidth = 96;
constexpr int kSwitchGap = 6, kGroupGap = 18;
constexpr int kHistoryWidth = 56, kHistoryGap = 4; // REDO, UNDO, COPY
constexpr int kAbWidth = 32;

// The left group.
constexpr int kWordmarkWidth = 150;
constexpr int kTrackMinWidth = 70, kTrackMaxWidth = 150, kTrackPadding = 30, kTrackGap = 14;
constexpr int kPresetGroupEndGap = 24; // between SAVE's group and A/B
constexpr int kArrowWidth = 28, kPresetGap = 4, kSaveGap = 8, kSaveWidth = 56;
constexpr int kPresetFixedWidth = 2 * kArrowWidth + 2 * kPresetGap + kSaveGap + kSaveWidth; // 128
constexpr int kPresetMinWidth = 90, kPresetMaxWidth = 220;

constexpr float kWordmarkHeight = 30.0f, kEqHeight = 15.75f, kEqKerning = 0.25f;
constexpr float kTrackCaptionHeight = 13.125f;

// Menu item IDs.
constexpr int kNoPresetsItem = -1, kBuildItem = -1;
// JUCE reports 0 for a menu closed without a choice, so no item may use it. The two menus can
// share the value 1 because each has its own handler.
constexpr int kSaveAsItem = 1, kResetItem = 2, kOpenFolderItem = 3, kFirstPresetItem = 1000;
// The blocks lie 100 apart, so a list may hold up to 100 names before its IDs would run into the
// next block.
constexpr int kShowNotesItem = 1, kFirstSpeedItem = 100, kFirstResolutionItem = 200, kFirstTiltItem = 300;

const juce::String kDefaultPresetName ("Default");

// What sets one button apart from the next. The texts are UTF-8 literals and pass through
// fromUtf8() on their way to the button.
struct ButtonSpec
{
    const char* caption;
    bool toggles;
    juce::Colour accent;
    const char* tooltip;
};

// In the order of HeaderBar::Control. The track button's accent is the track's colour (refresh).
const ButtonSpec& specOf (HeaderBar::Control control)
{
    // Indexed by the enum's value, which the compiler does not check against the rows: a new
    // control needs its row at the same position, or the buttons after it take each other's
    // captions.
    static const ButtonSpec specs[HeaderBar::kNumControls] = {
        { "<", false, Palette::accent, "Previous preset" },
        { ">", false, Palette::accent, "Next preset" },
        { "Default", false, Palette::accent, "Presets" },
        { "SAVE", false, Palette::accent, "Save preset as\xe2\x80\xa6" },
        { "A", false, Palette::accent, "Switch between A and B" },
        { "COPY", false, Palette::accent, "Copy the current state to the other slot" },
        { "UNDO", false, Palette::accent, "Undo (Ctrl/Cmd+Z)" },
        { "REDO", false, Palette::accent, "Redo (Ctrl/Cmd+Shift+Z)" },
        { "MAKE ROOM", true, Palette::violet,
          "Make Room: cut this track exactly where and when it masks another one (e.g. the vocal)" },
        { "DELTA", true, Palette::accentSoft, "Delta: hear only what the EQ changes" },
        { "BYPASS", true, Palette::red, "Bypass (soft)" },
        { "SETTINGS", false, Palette::accent, "Analyzer & display settings" },
        { "TRACK", false, Palette::accent,
          "This track's name in the session (click to rename; empty = follow the DAW)" },
    };
    return specs[(size_t) control];
}

// Builds a submenu with one item per name and a tick at the current one. An item's ID is firstId
// plus its index, which the result handler subtracts again to get the parameter's value.
juce::PopupMenu choiceMenu (const juce::StringArray& names, int firstId, int current)
{
    juce::PopupMenu menu;

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (firstId + i, names[i], true, i == current);

    return menu;
}

juce::String fromUtf8 (const char* text)
{
    // The ellipsis in some texts is written as UTF-8 bytes, which the plain juce::String
    // constructor does not decode.
    return juce::String::fromUTF8 (text);
}
} // namespace

HeaderBar::HeaderBar (view::EqView& eqView) : view (eqView), processor (eqView.getProcessor())
{
    // The order matters: connectButtons() and rebind() both reach into the buttons made here.
    createButtons();
    connectButtons();

    // Whether the instance is linked is decided once, when the window opens.
    getButton (Control::track).setVisible (processor.isLinked());

    rebind();
    startTimer (kTimerMs);
}

HeaderBar::~HeaderBar()
{
    // No tick may run once the teardown has begun, and the attachments go while the buttons they
    // were made on still exist.
    stopTimer();
    makeRoomAttachment.reset();
    deltaAttachment.reset();
    bypassAttachment.reset();
}

void HeaderBar::createButtons()
{
    for (int i = 0; i < kNumControls; ++i)
    {
        const auto control = (Control) i;
        const auto& spec = specOf (control);
        const auto caption = fromUtf8 (spec.caption);

        // MAKE ROOM needs a button type that reports a user's click separately, since its toggle
        // can also change through the parameter. The raw pointer keeps that type at hand; the
        // array owns the button.
        if (control == Control::makeRoom)
        {
            auto button = std::make_unique<UserClickPillButton> (caption, spec.toggles);
            makeRoomButton = button.get();
            buttons[(size_t) i] = std::move (button);
        }
        else
        {
            buttons[(size_t) i] = std::make_unique<PillButton> (caption, spec.toggles);
        }

        auto& button = *buttons[(size_t) i];
        button.accentColour = spec.accent;
        button.setTooltip (fromUtf8 (spec.tooltip));
        addAndMakeVisible (button);
    }
}

void HeaderBar::connectButtons()
{
    getButton (Control::previous).onClick = [this] { stepPreset (-1); };
    getButton (Control::next).onClick = [this] { stepPreset (1); };
    getButton (Control::preset).onClick = [this] { showPresetMenu(); };
    getButton (Control::save).onClick = [this] { savePresetAs(); };
    getButton (Control::ab).onClick = [this] {
        // The processor changes first, so that the refresh reads the new slot.
        processor.switchAB();
        stateChanged();
    };
    getButton (Control::copy).onClick = [this] { processor.copyToOtherSlot(); };
    getButton (Control::undo).onClick = [this] {
        view.undo();
        stateChanged();
    };
    getButton (Control::redo).onClick = [this] {
        view.redo();
        stateChanged();
    };
    // The attachment has set "mr_on" by the time a user's click arrives here.
    makeRoomButton->onUserClick = [this] {
        if (onMakeRoom)
            onMakeRoom();
    };
    getButton (Control::settings).onClick = [this] { showSettingsMenu(); };
    getButton (Control::track).onClick = [this] { renameTrack(); };
}

void HeaderBar::stateChanged()
{
    // Refreshes at once instead of waiting for the next tick, then tells the owner, whose callback
    // is optional.
    refresh();

    if (onStateChanged)
        onStateChanged();
}

//==============================================================================
void HeaderBar::rebind()
{
    auto& tree = view.getParameterTree();

    // Let go before the new ones are made. Assigning over an old attachment would build the new
    // one first, and for a moment two would be tied to the same button, possibly for different
    // EQs.
    makeRoomAttachment.reset();
    deltaAttachment.reset();
    bypassAttachment.reset();
    const auto attach = [this, &tree] (const char* id, Control control) {
        // The parameter is dereferenced right away, so the tree on screen must know each ID passed
        // in.
        return std::make_unique<ButtonAttachment> (*tree.getParameter (id), getButton (control));
    };
    makeRoomAttachment = attach ("mr_on", Control::makeRoom);
    deltaAttachment = attach ("delta", Control::delta);
    bypassAttachment = attach ("bypass", Control::bypass);

    // These six act on the processor, which is the window's own instance, so they are switched off
    // while another instance's EQ is on screen. Undo and redo follow the view and are set in
    // refresh().
    const bool own = ! view.isRemote();
    for (auto control : { Control::previous, Control::next, Control::preset, Control::save, Control::ab,
                          Control::copy })
        getButton (control).setEnabled (own);

    refresh();
}

// Copies the current state into the captions, toggles and enablement. It runs on every tick, so it
// must stay cheap and must not set off any action itself.
void HeaderBar::refresh()
{
    getButton (Control::preset).setButtonText (processor.getPresetName());

    auto& ab = getButton (Control::ab);
    ab.setButtonText (processor.isSlotB() ? "B" : "A");
    // A notification here would count as a click and switch the slots again.
    ab.setToggleState (processor.isSlotB(), juce::dontSendNotification);

    getButton (Control::undo).setEnabled (view.canUndo());
    getButton (Control::redo).setEnabled (view.canRedo());

    // The buttons repaint themselves when what they show changes; the header's own wordmark never does.
    updateTrackButton();
}

void HeaderBar::updateTrackButton()
{
    auto& track = getButton (Control::track);
    const auto caption = view.trackName().toUpperCase();
    // Compared before the caption is replaced; afterwards the two would always be equal and the
    // layout would never follow.
    const bool widthMayChange = caption != track.getButtonText();

    track.setButtonText (caption);
    track.setEnabled (! view.isRemote());
    if (const auto accent = juce::Colour (view.trackColour()); accent != track.accentColour)
    {
        track.accentColour = accent;
        // The accent is a plain field, so changing it does not redraw the button by itself.
        track.repaint();
    }

    // The button's width follows its caption.
    if (widthMayChange && track.isVisible())
        resized();
}

void HeaderBar::timerCallback()
{
    refresh();
}

//==============================================================================
void HeaderBar::stepPreset (int direction)
{
    // Read anew on each click, so presets added to or removed from the folder since the last one
    // are taken into account.
    const auto presets = KeltoProcessor::listPresets();
    const int count = presets.size();

    if (count == 0)
        return;

    const auto current = processor.getPresetName();
    int index = -1;

    for (int i = 0; i < count; ++i)
        if (presets[i].getFileNameWithoutExtension() == current)
            index = i;

    // Adding count wraps the step at both ends. With 5 presets, going back from 0 gives (0 + 5 -
    // 1) % 5 = 4, and going on from 4 gives 10 % 5 = 0.
    processor.loadPreset (presets[(index + count + direction) % count]);
    stateChanged();
}

// A preset's ID is 1000 plus its index in this very list, so the result only makes sense together
// with the same array.
juce::PopupMenu HeaderBar::makePresetMenu (const juce::Array<juce::File>& presets) const
{
    juce::PopupMenu menu;
    const auto current = processor.getPresetName();

    if (presets.isEmpty())
        menu.addItem (kNoPresetsItem, "No user presets yet", false);

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto name = presets[i].getFileNameWithoutExtension();
        menu.addItem (kFirstPresetItem + i, name, true, name == current);
    }

    menu.addSeparator();
    menu.addItem (kSaveAsItem, fromUtf8 ("Save as\xe2\x80\xa6"));
    menu.addItem (kResetItem, "Reset to default");
    menu.addItem (kOpenFolderItem, "Open presets folder");
    return menu;
}

void HeaderBar::showPresetMenu()
{
    const auto presets = KeltoProcessor::listPresets();
    const auto options = juce::PopupMenu::Options().withTargetComponent (&getButton (Control::preset));

    // The list is the one the menu showed, even if the folder changes while it is open.
    makePresetMenu (presets).showMenuAsync (
        options, [safeHeader = juce::Component::SafePointer<HeaderBar> (this), presets] (int result) {
            if (safeHeader != nullptr)
                safeHeader->applyPresetMenuResult (result, presets);
        });
}

void HeaderBar::applyPresetMenuResult (int result, const juce::Array<juce::File>& presets)
{
    // A dismissed menu gives 0, which matches no branch. The upper bound in the last branch keeps
    // the index inside the list that the menu was built from.
    if (result == kSaveAsItem)
    {
        savePresetAs();
    }
    else if (result == kOpenFolderItem)
    {
        KeltoProcessor::presetsFolder().startAsProcess();
    }
    else if (result == kResetItem)
    {
        processor.resetToDefault();
        stateChanged();
    }
    else if (result >= kFirstPresetItem && result - kFirstPresetItem < presets.size())
    {
        processor.loadPreset (presets[result - kFirstPresetItem]);
        stateChanged();
    }
}

//==============================================================================
void HeaderBar::runDialog (std::unique_ptr<juce::AlertWindow> window,
                           void (HeaderBar::*apply) (int, const juce::String&))
{
    // Ownership passes to the modal callback, as the dialog outlives this call. The window must
    // have a text editor called "name", because that is the field whose text is handed to apply.
    auto* dialog = window.release();

    // The host may close the editor while the dialog is open: the action is then skipped.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeHeader = juce::Component::SafePointer<HeaderBar> (this), dialog,
                                  apply] (int result) {
                                     // Takes the window back before anything else, so it is
                                     // deleted on every path, even when the header has gone. It
                                     // also keeps the editor alive until its text has been read.
                                     // This is why enterModalState() is told not to delete the
                                     // window itself.
                                     const std::unique_ptr<juce::AlertWindow> owner (dialog);
                                     if (safeHeader != nullptr)
                                         (safeHeader.getComponent()->*apply) (
                                             result, dialog->getTextEditorContents ("name"));
                                 }),
                             false);
}

std::unique_ptr<juce::AlertWindow> HeaderBar::makeSavePresetWindow() const
{
    const auto current = processor.getPresetName();
    auto window = std::make_unique<juce::AlertWindow> ("Save preset", "Name", juce::MessageBoxIconType::NoIcon);
    // The default's name is not offered as a suggestion; a preset that was loaded or saved is,
    // which makes saving over it a matter of pressing Return.
    window->addTextEditor ("name", current == kDefaultPresetName ? juce::String() : current, "Preset name");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void HeaderBar::savePresetAs()
{
    runDialog (makeSavePresetWindow(), &HeaderBar::applySavePresetResult);
}

void HeaderBar::applySavePresetResult (int result, const juce::String& typedName)
{
    // Trimmed before the test, so a name made of spaces counts as empty and saves nothing.
    const auto name = typedName.trim();

    if (result != 1 || name.isEmpty())
        return;

    processor.savePreset (name);
    refresh();
}

std::unique_ptr<juce::AlertWindow> HeaderBar::makeRenameWindow() const
{
    auto window = std::make_unique<juce::AlertWindow> (
        "Track name", "Shown in every Zarvo EQ in the session. Leave empty to follow the DAW's track name.",
        juce::MessageBoxIconType::NoIcon);
    // Starts from the name the user typed earlier, not from the button's caption, which is
    // upper-cased and comes from the view.
    window->addTextEditor ("name", processor.getUserTrackName(), "Name");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void HeaderBar::renameTrack()
{
    // The name is written to the own processor, so renaming makes no sense while another
    // instance's EQ is on screen.
    if (view.isRemote())
        return;

    runDialog (makeRenameWindow(), &HeaderBar::applyRenameResult);
}

void HeaderBar::applyRenameResult (int result, const juce::String& typedName)
{
    // Only a cancel ends here: unlike when saving a preset, an empty text is a valid answer.
    if (result != 1)
        return;

    // Trimmed and cut to 63 characters by the processor; empty follows the host's name again.
    processor.setTrackName (typedName);
    refresh();
}

//==============================================================================
juce::String HeaderBar::buildDescription()
{
    const auto build = buildInfo();
    return juce::String ("Zarvo EQ ") + build.version + " (" + build.commit + ")";
}

juce::PopupMenu HeaderBar::makeSettingsMenu() const
{
    // Parameters come back as floats. For the three lists the rounded value is the index of the
    // chosen name, so the order of the names must match the parameter's values.
    const auto rounded = [this] (const char* id) { return juce::roundToInt (view.getParam (id)); };

    juce::PopupMenu menu;
    menu.addSectionHeader ("Analyzer");
    menu.addSubMenu ("Speed", choiceMenu (analyzerSpeedNames(), kFirstSpeedItem, rounded ("an_speed")));
    menu.addSubMenu ("Resolution",
                     choiceMenu (analyzerResolutionNames(), kFirstResolutionItem, rounded ("an_res")));
    menu.addSubMenu ("Tilt", choiceMenu (analyzerTiltNames(), kFirstTiltItem, rounded ("an_tilt")));
    menu.addSeparator();
    menu.addItem (kShowNotesItem, "Show note names with cents", true, view.getParam ("show_notes") > 0.5f);
    menu.addSeparator();
    // Disabled, so its ID can never arrive as a result; it is there to be read.
    menu.addItem (kBuildItem, buildDescription(), false);
    return menu;
}

void HeaderBar::showSettingsMenu()
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (&getButton (Control::settings));

    makeSettingsMenu().showMenuAsync (options,
                                      [safeHeader = juce::Component::SafePointer<HeaderBar> (this)] (int result) {
                                          if (safeHeader != nullptr)
                                              safeHeader->applySettingsMenuResult (result);
                                      });
}

void HeaderBar::applySettingsMenuResult (int result)
{
    // Read again at this point rather than remembered from when the menu opened, so a change made
    // meanwhile is still flipped correctly.
    if (result == kShowNotesItem)
        view.setParam ("show_notes", view.getParam ("show_notes") > 0.5f ? 0.0f : 1.0f);
    else if (result >= kFirstSpeedItem && result < kFirstResolutionItem)
        view.setParam ("an_speed", (float) (result - kFirstSpeedItem));
    else if (result >= kFirstResolutionItem && result < kFirstTiltItem)
        view.setParam ("an_res", (float) (result - kFirstResolutionItem));
    else if (result >= kFirstTiltItem && result < kFirstTiltItem + 100)
        view.setParam ("an_tilt", (float) (result - kFirstTiltItem));
}

//==============================================================================
int HeaderBar::trackButtonWidth() const
{
    const auto caption = buttons[(size_t) Control::track]->getButtonText();
    const auto captionWidth = makeFont (fonts().medium, kTrackCaptionHeight).getStringWidthFloat (caption);
    // A caption 55.6 px wide gives 55 + 30 = 85; one of 20 px is raised to 70 and one of 140 px is
    // held at 150.
    return juce::jlimit (kTrackMinWidth, kTrackMaxWidth, (int) captionWidth + kTrackPadding);
}

void HeaderBar::resized()
{
    // The row shrinks as each button takes its part, so the order of the calls is the order on
    // screen, from the right edge inwards. The right group uses 580 px in all, and the left group
    // shares what remains.
    auto row = juce::Rectangle<int> (0, (getHeight() - kButtonHeight) / 2, getWidth(), kButtonHeight);

    // Each step takes what it asks for, or what is left.
    const auto takeRight = [this, &row] (Control control, int width, int gapBefore) {
        getButton (control).setBounds (row.removeFromRight (width));
        row.removeFromRight (gapBefore);
    };
    takeRight (Control::settings, kSettingsWidth, kSwitchGap);
    takeRight (Control::bypass, kBypassWidth, kSwitchGap);
    takeRight (Control::delta, kDeltaWidth, kSwitchGap);
    takeRight (Control::makeRoom, kMakeRoomWidth, kGroupGap);
    takeRight (Control::redo, kHistoryWidth, kHistoryGap);
    takeRight (Control::undo, kHistoryWidth, kGroupGap);
    takeRight (Control::copy, kHistoryWidth, kHistoryGap);
    takeRight (Control::ab, kAbWidth, 0);

    row.removeFromLeft (kWordmarkWidth);

    // The button is visible only for a linked instance; otherwise the presets move left into its
    // place.
    if (getButton (Control::track).isVisible())
    {
        getButton (Control::track).setBounds (row.removeFromLeft (trackButtonWidth()));
        row.removeFromLeft (kTrackGap);
    }

    row.removeFromRight (kPresetGroupEndGap);
    // In a header 1100 px wide without a track button, 1100 - 580 - 150 - 24 = 346 px are left
    // here, so the preset button gets 346 - 128 = 218. Below 218 px it stays at its minimum of 90,
    // and SAVE, which is placed last, is the first to be squeezed.
    const auto presetWidth = juce::jlimit (kPresetMinWidth, kPresetMaxWidth, row.getWidth() - kPresetFixedWidth);

    getButton (Control::previous).setBounds (row.removeFromLeft (kArrowWidth));
    row.removeFromLeft (kPresetGap);
    getButton (Control::preset).setBounds (row.removeFromLeft (presetWidth));
    row.removeFromLeft (kPresetGap);
    getButton (Control::next).setBounds (row.removeFromLeft (kArrowWidth));
    row.removeFromLeft (kSaveGap);
    getButton (Control::save).setBounds (row.removeFromLeft (kSaveWidth));
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();
    const auto wordmarkFont = makeFont (fonts().wordmark, kWordmarkHeight);
    // Measured so that the second word can start just after the first. Both must fit into the
    // kWordmarkWidth that resized() leaves free, or they would run under the buttons.
    const auto wordmarkWidth = wordmarkFont.getStringWidthFloat ("Zarvo");

    g.setColour (Palette::text);
    g.setFont (wordmarkFont);
    g.drawText ("Zarvo", juce::Rectangle<float> (4.0f, 0.0f, wordmarkWidth + 4.0f, height),
                juce::Justification::centredLeft, false);

    g.setColour (Palette::accent);
    g.setFont (makeFont (fonts().regular, kEqHeight).withExtraKerningFactor (kEqKerning));
    g.drawText ("EQ", juce::Rectangle<float> (wordmarkWidth + 14.0f, 2.0f, 90.0f, height),
                juce::Justification::centredLeft, false);
}
} // namespace kelto::ui
