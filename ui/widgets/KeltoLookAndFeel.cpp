/*
 * Draws the editor's controls for JUCE: the constructor fills the colour table that components
 * look up by id, and the overrides then paint buttons, sliders, combo boxes, menus, text editors
 * and tooltips. Painting keeps no state between calls; geometry comes from the size JUCE passes or
 * the component reports, and colours from Palette or from the component. Measuring and painting
 * have to use the same fonts, because underline, menu item and tooltip widths are computed from
 * the text before or apart from its drawing. sharedLookAndFeel hands out one instance built on
 * first use.
 */
#include "KeltoLookAndFeel.h"

#include "FontSet.h"
#include "Palette.h"
#include "PillButton.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
// Compared with getAlpha(), a byte of 0..255, so the limit is about 4 percent opacity. The
// transparentBlack that drawToggleButton passes has alpha 0 and falls below it.
constexpr juce::uint8 kOpaqueEnough = 11; // below this a button's own colour counts as unset

// Angles run clockwise from 12 o'clock, as in Path::addCentredArc, hence sine for x and a
// subtracted cosine for y. An angle of pi/2 gives (cx + radius, cy), the 3 o'clock point.
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle) noexcept
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    // The final true starts a new sub-path; without it a line would lead from the path's previous
    // position to the start of the arc.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillDot (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    // fillEllipse takes the top-left corner, so half the diameter is subtracted to centre the dot.
    g.fillEllipse (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter);
}

// Callers subtract margins from a component's size, which goes negative on a very small one; the
// clamp turns that into an empty area.
juce::Rectangle<int> clampedArea (int x, int y, int w, int h) noexcept
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}
} // namespace

// The dark V4 scheme supplies a value for the colour ids that are not overridden below.
KeltoLookAndFeel::KeltoLookAndFeel() : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    const auto transparent = juce::Colours::transparentBlack;

    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::dialFill);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    // The cast selects the byte overload of withAlpha, where 0x66 is 40 percent. The other
    // overload takes a float of 0..1, so a bare int would be ambiguous.
    setColour (juce::Slider::textBoxHighlightColourId, Palette::accent.withAlpha ((juce::uint8) 0x66));
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::Label::textWhenEditingColourId, Palette::text);
    setColour (juce::Label::backgroundWhenEditingColourId, transparent);
    setColour (juce::Label::outlineWhenEditingColourId, transparent);
    setColour (juce::TextEditor::textColourId, Palette::text);
    setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::TextEditor::highlightedTextColourId, Palette::text);
    setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    setColour (juce::CaretComponent::caretColourId, Palette::accent);
    setColour (juce::ComboBox::backgroundColourId, transparent);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, Palette::hairline);
    setColour (juce::ComboBox::arrowColourId, Palette::textDim);
    setColour (juce::PopupMenu::backgroundColourId, Palette::surface);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha ((juce::uint8) 0x2e));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::text);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::surface);
    setColour (juce::TooltipWindow::textColourId, Palette::text);
    setColour (juce::TooltipWindow::outlineColourId, Palette::hairline);
    setColour (juce::ScrollBar::thumbColourId, Palette::textFaint);
    setColour (juce::AlertWindow::backgroundColourId, Palette::surface);
    setColour (juce::AlertWindow::textColourId, Palette::text);
    setColour (juce::AlertWindow::outlineColourId, Palette::hairline);
}

//==============================================================================
void KeltoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // A PillButton is recognised by its dynamic type and gets only an underline, so
    // backgroundColour has no effect on it; other buttons get the filled box.
    if (dynamic_cast<PillButton*> (&button) != nullptr)
        drawPillUnderline (g, button, highlighted, down);
    else
        drawBoxBackground (g, button, backgroundColour, highlighted, down);
}

// The static_cast requires the button to be a PillButton. drawButtonBackground has checked that
// before calling, and a new caller must do the same.
void KeltoLookAndFeel::drawPillUnderline (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    auto& pill = static_cast<PillButton&> (button);
    const auto W = (float) juce::jmax (0, button.getWidth() - 1);
    const auto H = (float) juce::jmax (0, button.getHeight() - 1);
    // Measured with the font drawButtonText uses, so the underline follows the real caption width;
    // changing one font without the other would misalign them.
    const auto captionWidth = getTextButtonFont (pill, button.getHeight()).getStringWidthFloat (button.getButtonText());
    // The line reaches 3 px past the caption on both sides but stays 6 px shorter than W. With a
    // width of 60, W is 59: a 40 px caption gives u = 46, and a 70 px caption is held to 53.
    const auto u = juce::jmin (captionWidth + 6.0f, W - 6.0f);

    // A button 7 px wide or less leaves no room for a line.
    if (u <= 0.0f)
        return;

    // Centres the line: for W = 59 and u = 46, x is 29.5 + 0.5 - 23 = 7, which leaves 7 px on the
    // right of the 60 px button as well.
    const auto x = W / 2.0f + 0.5f - u / 2.0f;
    const auto y = H + 0.5f - 3.0f;

    // The toggled state wins over hovering and uses the accent at 90 percent alpha, or full alpha
    // while pressed. An untoggled pill at rest gets no line.
    if (button.getToggleState())
    {
        g.setColour (pill.accentColour.withAlpha ((juce::uint8) (down ? 0xff : 0xe6)));
        g.fillRoundedRectangle (x, y, u, 2.0f, 1.0f);
    }
    else if (highlighted || down)
    {
        g.setColour (Palette::white.withAlpha (down ? 0.9f : 0.6f));
        g.fillRoundedRectangle (x, y, u, 1.5f, 0.75f);
    }
}

void KeltoLookAndFeel::drawBoxBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool highlighted, bool down)
{
    // One pixel less than the component, and offset by half a pixel below, so the 1 px outline
    // covers whole pixels and stays inside the bounds.
    const auto W = (float) juce::jmax (0, button.getWidth() - 1);
    const auto H = (float) juce::jmax (0, button.getHeight() - 1);
    // The radius never exceeds half the height, so a low button ends in half circles: H = 8 gives
    // 4, while H = 20 gives 6.
    const auto corner = juce::jmin (H / 2.0f, 6.0f);
    const juce::Rectangle<float> box (0.5f, 0.5f, W, H);

    // A button's own colour is used as it is and does not change on hover; only the Palette fill
    // has a hover variant.
    if (backgroundColour.getAlpha() >= kOpaqueEnough)
        g.setColour (backgroundColour);
    else
        g.setColour (highlighted || down ? Palette::fillHover : Palette::fill);

    g.fillRoundedRectangle (box, corner);
    // The outline reacts to hovering alone, while the fill above also reacts to a press.
    g.setColour (highlighted ? Palette::textFaint : Palette::hairline);
    g.drawRoundedRectangle (box, corner, 1.0f);
}

juce::Font KeltoLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the height, capped at 10: a 16 px button asks labelFont for 8, and buttons of 20 px or
    // more ask for 10.
    return labelFont (juce::jmin ((float) buttonHeight * 0.5f, 10.0f));
}

void KeltoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The cast gives null for a text button that is not a pill, which then uses the common accent.
    const auto* pill = dynamic_cast<PillButton*> (&button);
    const auto accent = pill != nullptr ? pill->accentColour : Palette::accent;

    // The order sets the priority: disabled hides the toggled colour, and toggled hides the hover
    // colour.
    if (! button.isEnabled())
        g.setColour (Palette::white.withAlpha ((juce::uint8) 0x80));
    else if (button.getToggleState())
        g.setColour (accent.brighter (0.35f));
    else if (highlighted || down)
        g.setColour (Palette::text);
    else
        g.setColour (Palette::textDim);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The area stops 2 px above the bottom edge, which lifts the centred caption by 1 px, away
    // from a pill's underline. One line is allowed, so a long caption is squeezed or shortened
    // instead of wrapped.
    g.drawFittedText (button.getButtonText(), clampedArea (2, 0, button.getWidth() - 4, button.getHeight() - 2),
                      juce::Justification::centred, 1);
}

void KeltoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The fully transparent colour makes drawBoxBackground choose the Palette fill. No tick box is
    // drawn; the on state shows only in the text colour below.
    drawBoxBackground (g, button, juce::Colours::transparentBlack, highlighted, down);

    g.setFont (labelFont (juce::jmin ((float) button.getHeight() * 0.5f, 11.0f)));
    g.setColour (button.getToggleState() ? Palette::accent.brighter (0.4f) : Palette::textDim);
    g.drawFittedText (button.getButtonText(), clampedArea (2, 0, button.getWidth() - 4, button.getHeight()),
                      juce::Justification::centred, 1);
}

//==============================================================================
void KeltoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    // The 4 px margin holds the value dot, which is 5.5 px wide and reaches 2.75 px beyond the
    // ring's centre line.
    const auto r = (float) juce::jmin (width, height) / 2.0f - 4.0f;
    const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
    // Bipolar means that zero lies strictly inside the range, which also guarantees a non-zero
    // divisor in the next step.
    const bool bipolar = minimum < 0.0 && maximum > 0.0;
    // Zero's share of the range picks the origin of the value arc: -12..12 gives 0.5, the middle
    // of the sweep, and -6..18 gives 6 / 24 = 0.25. Other ranges grow from startAngle.
    const auto zeroAngle = bipolar ? startAngle + (float) (-minimum / (maximum - minimum)) * (endAngle - startAngle)
                                   : startAngle;
    const auto valueAngle = startAngle + position * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();

    g.setColour (Palette::track);
    strokeArc (g, cx, cy, r, startAngle, endAngle, 2.5f);

    // A value at its origin gets no arc; the rounded ends would otherwise still paint a small blob
    // there.
    if (std::abs (valueAngle - zeroAngle) > 0.01f)
    {
        // findColour prefers a colour set on this slider over the one in the constructor's table.
        // withAlpha replaces the colour's alpha and does not scale it.
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId)
                         .withAlpha ((juce::uint8) (enabled ? 255 : 76)));
        // A value below zero lies before zeroAngle, so the two angles are sorted to keep the arc
        // running clockwise.
        strokeArc (g, cx, cy, r, juce::jmin (valueAngle, zeroAngle), juce::jmax (valueAngle, zeroAngle), 2.5f);
    }

    if (bipolar)
    {
        g.setColour (Palette::textFaint);
        // Marks zero just outside the ring, where the value arc does not cover it.
        fillDot (g, pointOnCircle (cx, cy, r + 4.5f, zeroAngle), 2.0f);
    }

    g.setColour (enabled ? Palette::white : Palette::textFaint);
    fillDot (g, pointOnCircle (cx, cy, r, valueAngle), 5.5f);
}

void KeltoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Vertical, multi-thumb and the remaining styles keep the stock drawing; the code below
    // handles one horizontal track with a single thumb.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, position, minPosition, maxPosition, style,
                                                slider);
        return;
    }

    const auto cy = (float) y + (float) height / 2.0f;
    const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
    const bool bipolar = minimum < 0.0 && maximum > 0.0;
    // Unlike the rotary position, which is a 0..1 proportion, position here is an x coordinate, so
    // zero is converted to one too. For x = 10, width = 100 and a range of -12..12, zeroX is 60.
    const auto zeroX = bipolar ? (float) x + (float) (-minimum / (maximum - minimum)) * (float) width : (float) x;

    g.setColour (Palette::track);
    g.fillRoundedRectangle ((float) x, cy - 1.5f, (float) width, 3.0f, 1.5f);

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    // The bar spans from zero to the thumb in either direction; taking the smaller x as its left
    // edge keeps the width positive.
    g.fillRoundedRectangle (juce::jmin (zeroX, position), cy - 1.5f, std::abs (position - zeroX), 3.0f, 1.5f);

    g.setColour (Palette::white);
    g.fillEllipse (position - 4.0f, cy - 4.0f, 8.0f, 8.0f);
}

juce::Label* KeltoLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class allocates the label, and the slider that asked for it takes ownership, so it
    // must not be kept or deleted here.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeFont (fonts().semiBold, 15.625f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, Palette::text);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // The TextEditor ids do not affect the resting label. JUCE copies a label's explicitly set
    // colours to the editor it opens for typing, so the box gains a fill and an accent outline
    // only then.
    label->setColour (juce::TextEditor::backgroundColourId, Palette::surface);
    label->setColour (juce::TextEditor::textColourId, Palette::text);
    label->setColour (juce::TextEditor::outlineColourId, Palette::accent.withAlpha ((juce::uint8) 0x80));
    label->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent.withAlpha ((juce::uint8) 0xcc));
    // Text that is too long is squeezed to 60 percent of its width before it gets cut off.
    label->setMinimumHorizontalScale (0.6f);
    return label;
}

juce::Slider::SliderLayout KeltoLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const auto position = slider.getTextBoxPosition();
    const auto area = slider.getLocalBounds();
    juce::Slider::SliderLayout layout;

    // Only these two rotary styles are laid out here; the other rotary styles go on to the cases
    // below.
    if (style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        layout.sliderBounds = area;

        if (position == juce::Slider::TextBoxBelow)
        {
            auto rest = area;
            // The text box takes the full width and 16 px of height, or all of the height if there
            // is less. A 60 px slider keeps 44 px for the dial; a 10 px one keeps none. The
            // slider's own text box size is ignored here.
            layout.textBoxBounds = rest.removeFromBottom (juce::jmin (area.getHeight(), 16));
            layout.sliderBounds = rest;
        }

        return layout;
    }

    if (position == juce::Slider::TextBoxRight)
    {
        auto rest = area;
        // Here the slider's requested text box width counts, limited to the whole component, and
        // the track gets what is left.
        layout.textBoxBounds = rest.removeFromRight (juce::jmin (area.getWidth(), slider.getTextBoxWidth()));
        layout.sliderBounds = rest;
        return layout;
    }

    return juce::LookAndFeel_V4::getSliderLayout (slider);
}

//==============================================================================
void KeltoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // Inset by half a pixel so the 1 px outline falls on whole pixels and is not clipped at the
    // edge.
    const juce::Rectangle<float> outline (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (Palette::fill);
    g.fillRoundedRectangle (outline, 5.0f);
    // The argument true also counts focus held by a child of the box, such as its text label.
    g.setColour (box.hasKeyboardFocus (true) ? Palette::textFaint : Palette::hairline);
    g.drawRoundedRectangle (outline, 5.0f, 1.0f);

    const auto w = (float) width, midY = (float) height / 2.0f;
    juce::Path arrow;
    // A downward triangle 7 px wide, starting 14.5 px from the right edge whatever the box width.
    arrow.addTriangle (w - 14.5f, midY - 2.0f, w - 7.5f, midY - 2.0f, w - 11.0f, midY + 2.5f);
    g.setColour (Palette::textDim);
    g.fillPath (arrow);
}

juce::Font KeltoLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The height share is capped at 12 before scaling by 1.3125 in all: a 20 px box gives 11 *
    // 1.3125, about 14.4, and boxes of 22 px or more give 15.75.
    return makeFont (fonts().medium, juce::jmin ((float) box.getHeight() * 0.55f, 12.0f) * 1.05f * 1.25f);
}

void KeltoLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 24 px left out are 8 on the left and 16 on the right, which keeps the text clear of the
    // arrow in drawComboBox.
    label.setBounds (8, 0, juce::jmax (0, box.getWidth() - 24), box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
void KeltoLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (Palette::menu);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    g.setColour (Palette::menuOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 6.0f, 1.0f);
}

void KeltoLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (Palette::hairline);
        g.fillRect ((float) area.getX() + 10.0f, (float) area.getCentreY(), (float) area.getWidth() - 20.0f, 1.0f);
        return;
    }

    // The row is inset by 4 px at the sides and 1 px above and below, so highlights of
    // neighbouring rows stay 2 px apart.
    const auto r = juce::Rectangle<float> ((float) area.getX() + 4.0f, (float) area.getY() + 1.0f,
                                           (float) area.getWidth() - 8.0f, (float) area.getHeight() - 2.0f);

    // A disabled item shows no highlight even when the mouse or keyboard is on it.
    if (isHighlighted && isActive)
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (r, 4.0f);
    }

    if (isTicked)
    {
        g.setColour (Palette::accent);
        g.fillEllipse (r.getX() + 9.5f, r.getCentreY() - 2.5f, 5.0f, 5.0f);
    }

    // Ticked and unticked items share one indent, so a column of choices stays aligned.
    const auto inset = juce::jmin (r.getWidth() - 20.0f, 12.0f);
    // With r 200 px wide the text starts 22 px in and gets 168 px. When r is narrower than 32 px
    // the inset shrinks with it, so the text width stops at 0 and does not go negative.
    const auto textArea = juce::Rectangle<float> (r.getX() + 10.0f + inset, r.getY(),
                                                  r.getWidth() - 20.0f - inset, r.getHeight());
    g.setFont (getPopupMenuFont());
    // A colour supplied for the item applies only while it is active; a disabled item is always
    // faint.
    g.setColour (! isActive ? Palette::textFaint : (textColour != nullptr ? *textColour : Palette::text));
    g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        const auto cy = r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (r.getRight() - 12.0f, cy - 3.5f, r.getRight() - 12.0f, cy + 3.5f, r.getRight() - 7.5f, cy);
        g.setColour (Palette::textDim);
        g.fillPath (arrow);
    }

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (makeFont (fonts().regular, 13.125f));
        g.setColour (Palette::textFaint);
        g.drawText (shortcutKeyText, r.withTrimmedLeft (10.0f).withTrimmedRight (10.0f),
                    juce::Justification::centredRight, true);
    }
}

juce::Font KeltoLookAndFeel::getPopupMenuFont()
{
    // Also used by getIdealPopupMenuItemSize, so a change here alters the menu width along with
    // the text.
    return makeFont (fonts().regular, 16.25f);
}

void KeltoLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                  int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // The height leaves space around the 1 px line; the width is only a small request, and
        // wider text items decide the menu's width.
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    idealHeight = 24;
    // The 48 px cover what drawPopupMenuItem takes away: 4 + 10 + 12 on the left and 10 + 4 on the
    // right make 40, with 8 to spare.
    idealWidth = juce::roundToInt (getPopupMenuFont().getStringWidthFloat (text)) + 48;
}

//==============================================================================
void KeltoLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

void KeltoLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus in the editor or one of its children turns the outline to the accent at about 70
    // percent alpha.
    g.setColour (editor.hasKeyboardFocus (true) ? Palette::accent.withAlpha ((juce::uint8) 0xb2) : Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
}

//==============================================================================
juce::Rectangle<int> KeltoLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> mouse,
                                                         juce::Rectangle<int> parentArea)
{
    // Must use the font of drawTooltip. The 20 px added leave 10 px on both sides of the text.
    const auto width = juce::roundToInt (makeFont (fonts().regular, 15.0f).getStringWidthFloat (tipText) + 20.0f);
    const auto height = 24;
    // The tip opens towards the middle of the parent: right of the mouse in the left half,
    // otherwise ending 8 px to its left.
    const auto x = mouse.x < parentArea.getCentreX() ? mouse.x + 14 : mouse.x - width - 8;
    // In the lower half the 24 px tip starts 30 px above the mouse, which leaves a 6 px gap.
    const auto y = mouse.y < parentArea.getCentreY() ? mouse.y + 8 : mouse.y - 30;
    // Moves the tip back inside the parent, and shrinks it if the text is wider than the parent.
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void KeltoLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (Palette::menu.withAlpha ((juce::uint8) 0xf0));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setColour (Palette::menuOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, 1.0f);
    g.setFont (makeFont (fonts().regular, 15.0f));
    g.setColour (Palette::text);
    // No ellipsis is requested, as getTooltipBounds sized the window from this text and font.
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
}

//==============================================================================
KeltoLookAndFeel& sharedLookAndFeel()
{
    // Never destroyed: windows of the host may still point at it when the library unloads.
    static auto* const lookAndFeel = new KeltoLookAndFeel();
    // The static above is initialised once, even if several threads make the first call together.
    return *lookAndFeel;
}
} // namespace kelto::ui
