#pragma once

#include "SpectrumSource.h"
#include "view/EqView.h"

namespace kelto::ui
{
/** The spectra of the EQ on screen: the own analyser, or the remote track's spectra that the view
    mirrors. Message thread, like the view. */
class ViewSpectra : public SpectrumSource
{
public:
    explicit ViewSpectra (view::EqView& viewOnScreen) : view (viewOnScreen) {}

    bool hasSignal (int row) const override;
    float levelAt (int row, double lowHz, double highHz) const override;
    double sampleRate() const override;

private:
    view::EqView& view;
};
} // namespace kelto::ui
