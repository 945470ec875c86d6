/*
 * Declares the JUCE look and feel that replaces the stock drawing of buttons, sliders, combo
 * boxes, popup menus, text editors and tooltips. JUCE calls the overrides itself, some to measure
 * or lay out and others to paint, so the members of such a pair must agree on fonts and margins.
 * Styles that the slider overrides do not handle are passed to LookAndFeel_V4.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** The one look of the plug-in's window: a dark theme of near-black surfaces, white text at fixed
    alphas and one orange accent. The editor installs it as JUCE's default, so popup menus, alert
    windows and tooltips opened anywhere in the plug-in use it too. */
class KeltoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KeltoLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    // Used for measuring the pill underline as well as for drawing the caption, so both follow a
    // change.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float minPosition, float maxPosition, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    // Returns a newly allocated label that the calling slider owns.
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // The margins set here must leave room for the arrow painted by drawComboBox.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // Results go out through the two references; standardMenuItemHeight is ignored in favour of
    // fixed heights.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Sizes the window that drawTooltip later fills, so both need the same font.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> mousePosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    // Call only with a PillButton, because the type is not checked again inside.
    void drawPillUnderline (juce::Graphics&, juce::Button&, bool highlighted, bool down);
    // Shared by ordinary buttons and toggle buttons; a nearly transparent backgroundColour selects
    // the Palette fill.
    void drawBoxBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                            bool highlighted, bool down);
};

/** The process's look and feel, created on first use and never destroyed. */
KeltoLookAndFeel& sharedLookAndFeel();
} // namespace kelto::ui
