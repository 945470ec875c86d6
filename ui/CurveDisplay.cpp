#include "CurveDisplay.h"

#include "widgets/Palette.h"

#include <cmath>

namespace kelto::ui
{
CurveDisplay::CurveDisplay (link::EqView& eqView) : view (eqView)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
}

void CurveDisplay::refresh()
{
    repaint();
}

void CurveDisplay::setInsets (float top, float bottom)
{
    if (std::abs (top - topInset) > 0.5f || std::abs (bottom - bottomInset) > 0.5f)
    {
        topInset = top;
        bottomInset = bottom;
        repaint();
    }
}

void CurveDisplay::setRenderScale (float scale)
{
    renderScale = scale;
    repaint();
}

void CurveDisplay::paint (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 6.0f, 1.0f);
}
} // namespace kelto::ui
