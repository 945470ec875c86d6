#include "BandPanel.h"

#include "widgets/Palette.h"

namespace kelto::ui
{
BandPanel::BandPanel (link::EqView& eqView) : view (eqView) {}

void BandPanel::setBand (int page)
{
    makeRoomPage = page == -2;
    band = page >= 0 && view.isBandUsed (page) ? page : -1;
    repaint();
}

void BandPanel::refreshToggles()
{
    repaint();
}

void BandPanel::rebindMakeRoomButton() {}

void BandPanel::rebuildPage()
{
    const auto page = makeRoomPage ? -2 : band;
    band = -1;
    setBand (page);
}

bool BandPanel::hitTest (int, int)
{
    return false; // no card yet: every click reaches the graph
}

void BandPanel::paint (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawRect (getLocalBounds());
}
} // namespace kelto::ui
