#pragma once

#include "ButtonAttachment.h"
#include "view/EqView.h"
#include "widgets/PillButton.h"
#include "widgets/UserClickPillButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kelto::ui
{
/** The strip along the top: wordmark, track name, presets, A/B, undo and the global switches.
    Its switches, undo and the analyser settings work on the EQ on screen; presets, A/B and the
    track name belong to the own instance and are disabled while another track is on screen.
    Message thread only. */
class HeaderBar : public juce::Component, private juce::Timer
{
public:
    /** The buttons, in the order they are added (left to right on screen is another order). */
    enum class Control
    {
        previous,
        next,
        preset,
        save,
        ab,
        copy,
        undo,
        redo,
        makeRoom,
        delta,
        bypass,
        settings,
        track
    };
    static constexpr int kNumControls = 13;

    explicit HeaderBar (view::EqView& view);
    ~HeaderBar() override;

    std::function<void()> onStateChanged; // the whole state of the EQ changed
    std::function<void()> onMakeRoom;     // the MAKE ROOM button was clicked

    /** Re-reads everything the buttons show. */
    void refresh();

    /** Re-attaches the switches to the EQ on screen and enables what belongs to the own EQ only. */
    void rebind();

    /** Loads the preset file before (-1) or after (+1) the current one in the folder's order. */
    void stepPreset (int direction);

    /** The four popups; each holds a safe pointer to the header and skips its action once the
        header is gone. */
    void showPresetMenu();
    void savePresetAs();
    void renameTrack();
    void showSettingsMenu();

    /** The preset menu for this list of files, and what a choice in it does. */
    juce::PopupMenu makePresetMenu (const juce::Array<juce::File>& presets) const;
    void applyPresetMenuResult (int result, const juce::Array<juce::File>& presets);

    /** The settings menu as it reads the EQ on screen now, and what a choice in it does. */
    juce::PopupMenu makeSettingsMenu() const;
    void applySettingsMenuResult (int result);

    /** The two dialogs, and what their buttons do with the typed text (1 = Save or OK). */
    std::unique_ptr<juce::AlertWindow> makeSavePresetWindow() const;
    void applySavePresetResult (int result, const juce::String& typedName);
    std::unique_ptr<juce::AlertWindow> makeRenameWindow() const;
    void applyRenameResult (int result, const juce::String& typedName);

    /** "Zarvo EQ", the version and the build's commit, as the settings menu shows them. */
    static juce::String buildDescription();

    PillButton& getButton (Control control) noexcept { return *buttons[(size_t) control]; }

    /** The 250 ms tick: refresh. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void createButtons();
    void connectButtons();
    void stateChanged();
    void updateTrackButton();
    int trackButtonWidth() const;
    void runDialog (std::unique_ptr<juce::AlertWindow> window,
                    void (HeaderBar::*apply) (int, const juce::String&));

    view::EqView& view;
    KeltoProcessor& processor;

    std::array<std::unique_ptr<PillButton>, kNumControls> buttons;
    UserClickPillButton* makeRoomButton = nullptr; // one of the buttons

    // Declared after the buttons so that they go first.
    std::unique_ptr<ButtonAttachment> makeRoomAttachment, deltaAttachment, bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace kelto::ui
