#include "HeaderBar.h"

#include "widgets/Palette.h"

namespace kelto::ui
{
HeaderBar::HeaderBar (link::EqView& eqView) : view (eqView) {}

void HeaderBar::refresh()
{
    repaint();
}

void HeaderBar::rebind()
{
    refresh();
}

void HeaderBar::paint (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawRect (getLocalBounds());
}
} // namespace kelto::ui
