#pragma once

#include "SpectrumSource.h"
#include "link/EqView.h"

namespace kelto::ui
{
/** The spectra of the EQ on screen: the own analyser, or the remote track's spectra that the view
    mirrors. Message thread, like the view. */
class ViewSpectra : public SpectrumSource
{
public:
    explicit ViewSpectra (link::EqView& viewOnScreen) : view (viewOnScreen) {}

    bool hasSignal (int row) const override;
    float levelAt (int row, double lowHz, double highHz) const override;
    double sampleRate() const override;

private:
    link::EqView& view;
};
} // namespace kelto::ui
