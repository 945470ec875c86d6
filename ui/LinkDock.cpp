#include "LinkDock.h"

#include "widgets/Palette.h"

namespace kelto::ui
{
LinkDock::LinkDock (link::EqView& eqView) : view (eqView)
{
    setOpaque (true);
}

void LinkDock::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::hairline);
    g.drawRect (getLocalBounds());
}
} // namespace kelto::ui
