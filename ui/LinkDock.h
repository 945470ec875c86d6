#pragma once

#include "link/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelto::ui
{
/** The session dock: one lane per instance of the session with the sum on top. A click shows a
    track in the graph, a double-click mixes it from here. */
class LinkDock : public juce::Component
{
public:
    explicit LinkDock (link::EqView& view);

    std::function<void()> onDockChanged; // what the graph and the fader show has changed

    void paint (juce::Graphics&) override;

private:
    link::EqView& view;
};
} // namespace kelto::ui
