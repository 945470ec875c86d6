/*
 * Builds the row of controls under the graph and keeps it in step with whichever EQ the view has
 * on screen. Buttons and sliders tied to parameters go through attachment objects, which rebind()
 * replaces when the target changes. The two selectors have no attachment: a click writes the
 * parameter through setChoice(), and refresh() and the timer read it back. MIX and OVERLAY bypass
 * the parameters and talk to the processor. resized() fills one row from both ends, and paint()
 * hangs its captions on the positions that leaves.
 */
#include "FooterBar.h"

#include "widgets/FontSet.h"
#include "widgets/Palette.h"

namespace kelto::ui
{
namespace
{
constexpr int kTimerMs = 50;
constexpr int kControlHeight = 24;
constexpr int kControlDrop = 7; // below the centre, leaving room for the captions above
constexpr int kMargin = 12;

constexpr int kRangeGroup = 2001, kOversamplingGroup = 2002;

// Widths and gaps from the left.
constexpr int kPreWidth = 42, kPostWidth = 48, kSidechainWidth = 36, kFreezeWidth = 58;
constexpr int kMixWidth = 40, kOverlayWidth = 64, kRangeWidth = 190;
constexpr int kSwitchGap = 4, kGroupGap = 12;

// Widths and gaps from the right.
constexpr int kOutputWidth = 144, kGainScaleWidth = 122, kAutoGainWidth = 80, kPolarityWidth = 30;
constexpr int kOversamplingWidth = 120;
constexpr int kSliderGap = 10, kAutoGainGap = 6;

// The text boxes come out of the sliders' own widths: output keeps 144 - 64 = 80 px beside its
// box, gain scale 122 - 52 = 70 px.
constexpr int kOutputTextBoxWidth = 64, kGainScaleTextBoxWidth = 52, kTextBoxHeight = 18;
constexpr double kOutputReset = 0.0, kGainScaleReset = 100.0;

// Shift swaps to velocity dragging, for fine adjustment.
constexpr double kFineSensitivity = 0.12;
constexpr int kFineThreshold = 1;
constexpr double kFineOffset = 0.0;

// 0xcc is 204 of 255, so these fills are 80 % opaque.
constexpr juce::uint8 kFillAlpha = 0xcc;
constexpr float kCaptionSize = 8.5f;
constexpr int kCaptionHeight = 12, kCaptionRise = 15;
constexpr int kAnalyzerCaptionWidth = 120, kOversamplingCaptionWidth = 140, kGainScaleCaptionWidth = 120;

// An entry's position is the value stored in "db_range": a click on the third entry writes 2, and
// a stored 4 selects AUTO. Reordering the list would change what saved values show.
const juce::StringArray& rangeItems()
{
    const auto plusMinus = juce::String::fromUTF8 ("\xc2\xb1");
    static const juce::StringArray items { plusMinus + "3", plusMinus + "6", plusMinus + "12", plusMinus + "30",
                                           "AUTO" };
    return items;
}

// Positions are the stored values of "oversample" here too, so 4X is 2, not 4.
const juce::StringArray& oversamplingItems()
{
    static const juce::StringArray items { "OFF", "2X", "4X" };
    return items;
}
} // namespace

FooterBar::FooterBar (view::EqView& eqView)
    : view (eqView),
      processor (eqView.getProcessor()),
      range (rangeItems(), kRangeGroup),
      oversampling (oversamplingItems(), kOversamplingGroup),
      polarity (juce::String::fromUTF8 ("\xc3\x98"), true)
{
    setUpButton (pre, Palette::textDim, "Show the input spectrum");
    setUpButton (post, Palette::accent, "Show the output spectrum");
    setUpButton (sidechain, Palette::violet, "Show the external sidechain spectrum");
    setUpButton (mix, Palette::text,
                 "MIX: open the session dock. One lane per Zarvo EQ in the session, the sum on top. Click a lane "
                 "to show it in your graph, double-click to mix that track from here (M)");
    setUpButton (overlay, Palette::text,
                 "OVERLAY: show every other track's spectrum in this graph. Click a lane or a name to hide one; "
                 "with OVERLAY off, click to show just the ones you want (O)");
    setUpButton (freeze, Palette::white.withAlpha (kFillAlpha), "Freeze the analyzer");
    setUpSelector (range, "Display range");
    setUpSelector (oversampling,
                   "Oversampling: runs the filters at 2x / 4x the sample rate (adds a little latency)");
    setUpButton (autoGain, Palette::green,
                 "Auto gain: compensates the loudness change of the curve so you can A/B honestly");
    setUpButton (polarity, Palette::accent, "Invert polarity");
    setUpSlider (output, kOutputTextBoxWidth, kOutputReset, Palette::accent.withAlpha (kFillAlpha), "Output gain");
    setUpSlider (gainScale, kGainScaleTextBoxWidth, kGainScaleReset, Palette::white.withAlpha (kFillAlpha),
                 "Gain scale: scales every band's gain (100 % = as drawn)");

    // Whether the instance is linked is decided once, when the window opens.
    mix.setVisible (processor.isLinked());
    overlay.setVisible (processor.isLinked());
    // The buttons start from the processor's state, silently, because nothing has been clicked.
    mix.setToggleState (processor.isMixOpen(), juce::dontSendNotification);
    overlay.setToggleState (processor.isOverlayOn(), juce::dontSendNotification);

    mix.onClick = [this] { processor.setMixOpen (mix.getToggleState()); };
    overlay.onClick = [this] { processor.setOverlayOn (overlay.getToggleState()); };
    range.onChange = [this] (int index) { setChoice ("db_range", index); };
    oversampling.onChange = [this] (int index) { setChoice ("oversample", index); };

    // The first binding takes the same path as a later change of target, so attachments, slider
    // colours and selectors are set up in one place only.
    rebind();
    startTimer (kTimerMs);
}

FooterBar::~FooterBar()
{
    // No tick may read the controls once teardown starts. The attachments then go while the
    // buttons and sliders they were given by reference still exist.
    stopTimer();
    preAttachment.reset();
    postAttachment.reset();
    sidechainAttachment.reset();
    freezeAttachment.reset();
    autoGainAttachment.reset();
    polarityAttachment.reset();
    outputAttachment.reset();
    gainScaleAttachment.reset();
}

// Adding the button also makes it visible, which is why the constructor hides MIX and OVERLAY only
// after their set-up.
void FooterBar::setUpButton (PillButton& button, juce::Colour accent, const char* tooltip)
{
    button.accentColour = accent;
    button.setTooltip (tooltip);
    addAndMakeVisible (button);
}

void FooterBar::setUpSelector (Segmented& selector, const char* tooltip)
{
    // A tooltip window asks the component right under the pointer, which is a segment and not the
    // selector around it, so each segment carries the text.
    for (int i = 0; i < selector.getNumItems(); ++i)
    {
        selector.getButton (i).accentColour = Palette::textDim;
        selector.getButton (i).setTooltip (tooltip);
    }

    addAndMakeVisible (selector);
}

void FooterBar::setUpSlider (juce::Slider& slider, int textBoxWidth, double resetValue, juce::Colour fill,
                             const char* tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, kTextBoxHeight);
    // Holds only until an attachment is made; rebind() sets the same value again afterwards.
    slider.setDoubleClickReturnValue (true, resetValue);
    slider.setVelocityModeParameters (kFineSensitivity, kFineThreshold, kFineOffset, true,
                                      juce::ModifierKeys::shiftModifier);
    // The sliders are linear but take their fill under the rotary colour ID. rebind() recolours
    // the output slider under the same ID, so the two places must agree.
    slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
    slider.setTooltip (tooltip);
    addAndMakeVisible (slider);
}

//==============================================================================
void FooterBar::rebind()
{
    // The tree belongs to the EQ on screen, so it is fetched anew on each call. The IDs below must
    // exist in it, as the result of getParameter() is dereferenced directly.
    auto& tree = view.getParameterTree();
    const auto attachButton = [&tree] (std::unique_ptr<ButtonAttachment>& attachment, const char* id,
                                       juce::Button& button) {
        // The old attachment has to go first. Plain assignment would construct the new one while
        // the old one still tied the same button to the previous parameter.
        attachment.reset();
        attachment = std::make_unique<ButtonAttachment> (*tree.getParameter (id), button);
    };
    const auto attachSlider = [&tree] (std::unique_ptr<SliderAttachment>& attachment, const char* id,
                                       juce::Slider& slider) {
        attachment.reset();
        attachment = std::make_unique<SliderAttachment> (*tree.getParameter (id), slider);
    };

    attachButton (preAttachment, "an_pre", pre);
    attachButton (postAttachment, "an_post", post);
    attachButton (sidechainAttachment, "an_sc", sidechain);
    attachButton (freezeAttachment, "an_freeze", freeze);
    attachButton (autoGainAttachment, "auto_gain", autoGain);
    attachButton (polarityAttachment, "phase_inv", polarity);
    attachSlider (outputAttachment, "out_gain", output);
    attachSlider (gainScaleAttachment, "gain_scale", gainScale);

    // The attachment sets its parameter's default as the double-click value; these are the ones
    // the footer promises, whatever a parameter's default.
    output.setDoubleClickReturnValue (true, kOutputReset);
    gainScale.setDoubleClickReturnValue (true, kGainScaleReset);

    // The output slider takes the other track's colour while a remote EQ is on screen, a hint at
    // whose gain it moves. withAlpha() replaces any alpha that colour brings along.
    const auto fill = view.isRemote() ? juce::Colour (view.trackColour()) : Palette::accent;
    output.setColour (juce::Slider::rotarySliderFillColourId, fill.withAlpha (kFillAlpha));

    // The selectors are not covered by the attachments above and would otherwise show the previous
    // EQ's choices until the next tick.
    refresh();
}

void FooterBar::refresh()
{
    // The parameter holds the choice index as a float; rounding makes 2.9999 select 3, where
    // truncation would give 2.
    range.setSelected (juce::roundToInt (view.getParam ("db_range")));
    oversampling.setSelected (juce::roundToInt (view.getParam ("oversample")));
}

void FooterBar::setChoice (const char* id, int index)
{
    // The value passed is the index itself, 3 as 3.0f, not a fraction between 0 and 1.
    view.setParam (id, (float) index);
}

void FooterBar::timerCallback()
{
    // Polling catches changes that did not come from a click here, such as automation or the
    // editor's M and O keys.
    const auto follow = [this] (Segmented& selector, const char* id) {
        const auto index = juce::roundToInt (view.getParam (id));
        // An unchanged selector is left alone, so a quiet tick costs two reads and no selector
        // update.
        if (index != selector.getSelected())
            selector.setSelected (index);
    };
    follow (range, "db_range");
    follow (oversampling, "oversample");

    // Without a notification onClick does not run, so following the processor never writes back to
    // it.
    if (mix.getToggleState() != processor.isMixOpen())
        mix.setToggleState (processor.isMixOpen(), juce::dontSendNotification);
    if (overlay.getToggleState() != processor.isOverlayOn())
        overlay.setToggleState (processor.isOverlayOn(), juce::dontSendNotification);
}

//==============================================================================
void FooterBar::resized()
{
    // In a bar 54 px high the row starts at (54 - 24) / 2 + 7 = 22 and ends at 46.
    auto row = juce::Rectangle<int> (0, (getHeight() - kControlHeight) / 2 + kControlDrop, getWidth(), kControlHeight)
                   .reduced (kMargin, 0);

    // Each step takes what it asks for, or what is left.
    const auto takeLeft = [&row] (juce::Component& control, int width, int gapAfter) {
        control.setBounds (row.removeFromLeft (width));
        row.removeFromLeft (gapAfter);
    };
    // With MIX and OVERLAY the left group uses 518 px, without them 398. The right group uses 532,
    // so with both margins the row needs 1074 or 954 px. In a narrower bar the controls placed
    // last shrink first, beginning with oversampling.
    takeLeft (pre, kPreWidth, kSwitchGap);
    takeLeft (post, kPostWidth, kSwitchGap);
    takeLeft (sidechain, kSidechainWidth, kSwitchGap);
    takeLeft (freeze, kFreezeWidth, kGroupGap);

    // One test serves both buttons, as they are shown or hidden together. When hidden they leave
    // no hole: the range selector starts at x = 220 instead of 340.
    if (mix.isVisible())
    {
        takeLeft (mix, kMixWidth, kSwitchGap);
        takeLeft (overlay, kOverlayWidth, kGroupGap);
    }

    takeLeft (range, kRangeWidth, 0);

    const auto takeRight = [&row] (juce::Component& control, int width, int gapBefore) {
        control.setBounds (row.removeFromRight (width));
        row.removeFromRight (gapBefore);
    };
    // Placed from the right edge inwards, so the code order is the reverse of the order on screen.
    takeRight (output, kOutputWidth, kSliderGap);
    takeRight (gainScale, kGainScaleWidth, kSliderGap);
    takeRight (autoGain, kAutoGainWidth, kAutoGainGap);
    takeRight (polarity, kPolarityWidth, kSliderGap);
    takeRight (oversampling, kOversamplingWidth, 0);
}

void FooterBar::paint (juce::Graphics& g)
{
    g.setFont (labelFont (kCaptionSize));
    g.setColour (Palette::textFaint);

    // Captions are wider than the control they start at where they name a group or need the room:
    // this one begins over PRE, 42 px wide, and may run on for 120.
    drawCaption (g, "ANALYZER", pre, kAnalyzerCaptionWidth);
    drawCaption (g, "RANGE", range, range.getWidth());
    drawCaption (g, "OVERSAMPLING", oversampling, kOversamplingCaptionWidth);
    drawCaption (g, "GAIN SCALE", gainScale, kGainScaleCaptionWidth);
    drawCaption (g, "OUT", output, output.getWidth());
}

void FooterBar::drawCaption (juce::Graphics& g, const char* caption, const juce::Component& control,
                             int width) const
{
    // A control at y = 22 gets its caption from y = 7 to 19, which leaves 3 px between them. Text
    // that does not fit is cut without an ellipsis.
    g.drawText (caption, juce::Rectangle<int> (control.getX(), control.getY() - kCaptionRise, width, kCaptionHeight),
                juce::Justification::centredLeft, false);
}
} // namespace kelto::ui
