#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** The editor's design-size surface, scaled to the window: it paints the canvas colour wherever its own
    opaque children (the graph, the dock) do not, so that nothing under it has to. */
class EditorCanvas : public juce::Component
{
public:
    EditorCanvas();

    void paint (juce::Graphics& g) override;
};
} // namespace kelto::ui
