#pragma once

#include "PillButton.h"

#include <functional>

namespace kelto::ui
{
/** A pill button that tells the user's clicks apart from the toggle changes its parameter
    attachment makes. An attachment sets the toggle state with a click notification, so onClick
    also runs when the parameter moves (undo, automation, a preset, another editor); onUserClick
    runs only for a click by mouse, keyboard or accessibility, after the attachment has seen it. */
class UserClickPillButton : public PillButton
{
public:
    explicit UserClickPillButton (const juce::String& caption, bool clickingTogglesState = false);

    std::function<void()> onUserClick;

    void mouseUp (const juce::MouseEvent&) override;
    void handleCommandMessage (int commandId) override; // where triggerClick arrives

private:
    bool userClicking = false;
};
} // namespace kelto::ui
