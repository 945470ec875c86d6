#include "FaderStrip.h"

#include "widgets/Palette.h"

namespace kelto::ui
{
FaderStrip::FaderStrip (link::EqView& eqView) : view (eqView) {}

void FaderStrip::paint (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawRect (getLocalBounds());
}
} // namespace kelto::ui
