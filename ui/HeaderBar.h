#pragma once

#include "link/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelto::ui
{
/** The strip along the top: wordmark, track name, presets, A/B, undo and the global switches. */
class HeaderBar : public juce::Component
{
public:
    explicit HeaderBar (link::EqView& view);

    std::function<void()> onStateChanged; // the whole state of the EQ changed
    std::function<void()> onMakeRoom;     // the MAKE ROOM button was clicked

    /** Re-reads everything the buttons show. */
    void refresh();

    /** Re-attaches the switches to the EQ on screen and enables what belongs to the own EQ only. */
    void rebind();

    void paint (juce::Graphics&) override;

private:
    link::EqView& view;
};
} // namespace kelto::ui
