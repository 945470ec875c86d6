#include "UserClickPillButton.h"

namespace kelto::ui
{
UserClickPillButton::UserClickPillButton (const juce::String& caption, bool clickingTogglesState)
    : PillButton (caption, clickingTogglesState)
{
    // onClick is the last of a click's notifications, after every listener (the attachment).
    onClick = [this] {
        if (userClicking && onUserClick)
            onUserClick();
    };
}

void UserClickPillButton::mouseUp (const juce::MouseEvent& event)
{
    const juce::ScopedValueSetter<bool> clicking (userClicking, true);
    PillButton::mouseUp (event);
}

void UserClickPillButton::handleCommandMessage (int commandId)
{
    const juce::ScopedValueSetter<bool> clicking (userClicking, true);
    PillButton::handleCommandMessage (commandId);
}
} // namespace kelto::ui
