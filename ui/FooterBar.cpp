#include "FooterBar.h"

#include "widgets/Palette.h"

namespace kelto::ui
{
FooterBar::FooterBar (link::EqView& eqView) : view (eqView) {}

void FooterBar::refresh()
{
    repaint();
}

void FooterBar::rebind()
{
    refresh();
}

void FooterBar::paint (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawRect (getLocalBounds());
}
} // namespace kelto::ui
