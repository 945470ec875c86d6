#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelto::ui
{
/** The editor's tooltips, there only while the pointer is over the editor. A tooltip window asks the
    display server where the pointer is about eighteen times a second (its own timer and the desktop's
    global-listener timer), a round trip each, whether or not the pointer is anywhere near: with the
    pointer elsewhere, as it is while a user works in the host, that is the editor's largest cost. */
class HoverTooltips final : private juce::MouseListener, private juce::AsyncUpdater
{
public:
    HoverTooltips (juce::Component& owner, int delayMs);
    ~HoverTooltips() override;

    bool isActive() const noexcept { return window != nullptr; }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // The window goes after the event that left the editor has been delivered, which may be the
    // window's own.
    void handleAsyncUpdate() override;

    juce::Component& owner;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;
};
} // namespace kelto::ui
