#pragma once

#include "link/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelto::ui
{
/** The column right of the graph: the track on screen, its output meter and the trim fader. */
class FaderStrip : public juce::Component
{
public:
    explicit FaderStrip (link::EqView& view);

    std::function<void()> onEditEnd; // a fader edit is complete

    void paint (juce::Graphics&) override;

private:
    link::EqView& view;
};
} // namespace kelto::ui
