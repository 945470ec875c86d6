#pragma once

#include "ButtonAttachment.h"
#include "SliderAttachment.h"
#include "view/EqView.h"
#include "widgets/PillButton.h"
#include "widgets/Segmented.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelto::ui
{
/** The strip along the bottom: analyser switches, the dock and overlay switches, display range,
    oversampling, polarity, auto gain, gain scale and output gain. Every parameter control works on
    the EQ on screen; MIX and OVERLAY are the own instance's and exist only when it was linked as
    the window opened. Message thread only. */
class FooterBar : public juce::Component, private juce::Timer
{
public:
    explicit FooterBar (view::EqView& view);
    ~FooterBar() override;

    /** Shows the range and oversampling choices of the EQ on screen. */
    void refresh();

    /** Re-attaches every control to the EQ on screen. */
    void rebind();

    /** The 50 ms tick: the selectors follow their parameters, MIX and OVERLAY the instance. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    PillButton& getPreButton() noexcept { return pre; }
    PillButton& getPostButton() noexcept { return post; }
    PillButton& getSidechainButton() noexcept { return sidechain; }
    PillButton& getMixButton() noexcept { return mix; }
    PillButton& getOverlayButton() noexcept { return overlay; }
    PillButton& getFreezeButton() noexcept { return freeze; }
    Segmented& getRangeSelector() noexcept { return range; }
    Segmented& getOversamplingSelector() noexcept { return oversampling; }
    PillButton& getAutoGainButton() noexcept { return autoGain; }
    PillButton& getPolarityButton() noexcept { return polarity; }
    juce::Slider& getOutputSlider() noexcept { return output; }
    juce::Slider& getGainScaleSlider() noexcept { return gainScale; }

private:
    void setUpButton (PillButton&, juce::Colour accent, const char* tooltip);
    void setUpSelector (Segmented&, const char* tooltip);
    void setUpSlider (juce::Slider&, int textBoxWidth, double resetValue, juce::Colour fill, const char* tooltip);
    void setChoice (const char* id, int index);
    void drawCaption (juce::Graphics&, const char* caption, const juce::Component& control, int width) const;

    view::EqView& view;
    KeltoProcessor& processor;

    PillButton pre { "PRE", true }, post { "POST", true }, sidechain { "SC", true };
    PillButton mix { "MIX", true }, overlay { "OVERLAY", true }, freeze { "FREEZE", true };
    Segmented range, oversampling;
    PillButton autoGain { "AUTO GAIN", true }, polarity;
    juce::Slider output, gainScale;

    // Declared after the controls so that they go first.
    std::unique_ptr<ButtonAttachment> preAttachment, postAttachment, sidechainAttachment,
        freezeAttachment, autoGainAttachment, polarityAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment, gainScaleAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};
} // namespace kelto::ui
