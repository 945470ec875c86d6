/*
 * Draws a round button whose icon is built from strokes and simple shapes rather than an image.
 * paintButton fits a circle into the component, picks colours from the toggle, hover, pressed and
 * enabled states, and then calls drawIcon. drawIcon sets no colour of its own, so the icon colour
 * must be set on the Graphics before it runs.
 */
#include "IconButton.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
const juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void strokeLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float width)
{
    juce::Path line;
    line.startNewSubPath (x1, y1);
    line.lineTo (x2, y2);
    g.strokePath (line, roundStroke (width));
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromDegrees, float toDegrees, float width)
{
    juce::Path arc;
    // JUCE measures these angles clockwise from the top; the final true starts a new sub-path at
    // the arc's beginning.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::degreesToRadians (fromDegrees),
                       juce::degreesToRadians (toDegrees), true);
    g.strokePath (arc, roundStroke (width));
}
} // namespace

IconButton::IconButton (Icon iconKind, const juce::String& tooltip, bool clickingTogglesState)
    : juce::Button (juce::String()), icon (iconKind)
{
    setTooltip (tooltip);
    setClickingTogglesState (clickingTogglesState);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (w, h);
    // The circle is 2 pixels smaller than the shorter side, which leaves room for its outline. A
    // 40 by 24 button gets a 22 pixel circle at (9, 1), centred on (20, 12).
    const auto d = juce::jmax (0.0f, s - 2.0f);
    const auto bodyX = w / 2.0f - s / 2.0f + 1.0f;
    const auto bodyY = h / 2.0f - s / 2.0f + 1.0f;
    const auto cx = bodyX + d / 2.0f, cy = bodyY + d / 2.0f;
    const bool on = getToggleState();

    if (on)
        g.setColour (accentColour.withAlpha (down ? 0.35f : 0.22f));
    else
        g.setColour (highlighted || down ? Palette::fillHover : Palette::fill);

    g.fillEllipse (bodyX, bodyY, d, d);
    g.setColour (on ? accentColour.withAlpha ((juce::uint8) 0xcc) : Palette::hairline);
    g.drawEllipse (bodyX, bodyY, d, d, 1.0f);

    // Disabled is tested first, so it decides the icon colour even when the button is on; the
    // circle keeps its accent tint.
    if (! isEnabled())
        g.setColour (Palette::white.withAlpha ((juce::uint8) 0x80));
    else if (on)
        g.setColour (accentColour.brighter (0.35f));
    else
        g.setColour (highlighted ? Palette::text : Palette::textDim);

    // The icon's half size follows the button: 24 pixels give 5.28.
    drawIcon (g, cx, cy, 0.22f * s);
}

void IconButton::drawIcon (juce::Graphics& g, float cx, float cy, float e) const
{
    switch (icon)
    {
        case Icon::power:
            // The arc leaves a gap of 70 degrees at the top, centred on the upright line drawn
            // next.
            strokeArc (g, cx, cy + 1.0f, e, 35.0f, 325.0f, 1.8f);
            strokeLine (g, cx, cy - e - 1.0f, cx, cy - 1.0f, 1.8f);
            break;

        case Icon::headphones:
            // From -90 to 90 degrees is the upper half of the circle, the band over the two pads.
            strokeArc (g, cx, cy + 1.5f, e, -90.0f, 90.0f, 1.6f);
            g.fillRoundedRectangle (cx - e - 1.0f, cy + 0.5f, 3.2f, 5.0f, 1.2f);
            // The offsets mirror the left pad: both reach 1 pixel outside the arc's radius and 2.2
            // inside it.
            g.fillRoundedRectangle (cx + e - 2.2f, cy + 0.5f, 3.2f, 5.0f, 1.2f);
            break;

        case Icon::cross:
        {
            const auto k = 0.75f * e;
            strokeLine (g, cx - k, cy - k, cx + k, cy + k, 1.6f);
            strokeLine (g, cx - k, cy + k, cx + k, cy - k, 1.6f);
            break;
        }

        case Icon::envelope:
        {
            juce::Path envelope;
            // y grows downwards, so this goes from low left up to a flat top, then falls along a
            // curve to low right.
            envelope.startNewSubPath (cx - e, cy + 0.7f * e);
            envelope.lineTo (cx - 0.45f * e, cy - 0.8f * e);
            envelope.lineTo (cx + 0.1f * e, cy - 0.8f * e);
            envelope.quadraticTo (cx + 0.5f * e, cy - 0.6f * e, cx + e, cy + 0.7f * e);
            g.strokePath (envelope, roundStroke (1.6f));
            break;
        }

        case Icon::plus:
            strokeLine (g, cx - e, cy, cx + e, cy, 1.6f);
            strokeLine (g, cx, cy - e, cx, cy + e, 1.6f);
            break;

        case Icon::minus:
            strokeLine (g, cx - e, cy, cx + e, cy, 1.6f);
            break;
    }
}
} // namespace kelto::ui
