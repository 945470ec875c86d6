#pragma once

#include "link/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelto::ui
{
/** The EQ graph: grid, band curves, nodes and readouts, spectra and overlays, and the mouse
    editing of bands. Reads and writes the EQ through the editor's view only. */
class CurveDisplay : public juce::Component
{
public:
    explicit CurveDisplay (link::EqView& view);

    std::function<void()> onSelectionChanged;
    std::function<void()> onEditEnd;
    std::function<void (int band)> onBandMenu;

    /** Re-reads the view's selection and recomputes the curves. */
    void refresh();

    /** Heights covered by other components at the top and bottom of the graph. */
    void setInsets (float top, float bottom);
    float getTopInset() const noexcept { return topInset; }
    float getBottomInset() const noexcept { return bottomInset; }

    /** Pixels per logical pixel of the cached layers. */
    void setRenderScale (float scale);
    float getRenderScale() const noexcept { return renderScale; }

    void paint (juce::Graphics&) override;

private:
    link::EqView& view;
    float topInset = 0.0f, bottomInset = 0.0f;
    float renderScale = 1.0f;
};
} // namespace kelto::ui
