#pragma once

#include "link/EqView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** The strip along the bottom: analyser switches, the dock and overlay switches, display range,
    oversampling, polarity, auto gain, gain scale and output gain. */
class FooterBar : public juce::Component
{
public:
    explicit FooterBar (link::EqView& view);

    /** Shows the range and oversampling choices of the EQ on screen. */
    void refresh();

    /** Re-attaches every control to the EQ on screen. */
    void rebind();

    void paint (juce::Graphics&) override;

private:
    link::EqView& view;
};
} // namespace kelto::ui
