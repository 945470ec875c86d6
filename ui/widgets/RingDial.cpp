/*
 * Paints concentric rings, outermost first, and turns drags, double clicks and wheel moves on them
 * into parameter changes. Each ring keeps a normalised 0..1 copy of its parameter for painting;
 * user input goes out through setRingValue and the ring's attachment, and changes reported by the
 * attachment come back through parameterChanged. hoveredRing and draggedRing are indices into
 * rings with -1 for none, and the dragged one decides the highlight. A drag opens a gesture in
 * mouseDown that must be closed exactly once, by mouseUp or by disabling the ring.
 */
#include "RingDial.h"

#include "FontSet.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr float kArcStart = -2.6179938f; // -150 degrees
constexpr float kArcEnd = 2.6179938f;    // +150 degrees
// The sweep is 300 degrees and symmetric about 12 o'clock, so the value 0.5 falls on angle 0.
constexpr float kArcSpan = kArcEnd - kArcStart;
constexpr float kOuterMargin = 2.0f;
constexpr float kMinimumDrawnRadius = 2.0f;
constexpr float kMinimumArc = 0.004f;     // radians: shorter value arcs are not drawn
constexpr float kSegmentInset = 0.02f;    // radians between stepped segments
constexpr float kDragRange = 180.0f;      // pixels of travel for the whole range
constexpr float kFineDrag = 0.15f;
constexpr float kWheelStep = 0.06f;
constexpr float kFineWheel = 0.2f;
constexpr float kLegendRow = 30.0f;
constexpr float kDisabledLegendAlpha = 0.35f;
constexpr int kValueTextLength = 24;

juce::Colour withMultipliedAlphaByte (juce::Colour colour, float factor)
{
    // Scales the alpha the colour already has: Palette::track has 23, so a factor of 1.6 gives
    // 36.8, rounded to 37. alphaByte clamps larger results to 255.
    return colour.withAlpha (Palette::alphaByte (colour.getFloatAlpha() * factor));
}

juce::PathStrokeType ringStroke (float width, juce::PathStrokeType::EndCapStyle ends)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, ends);
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to,
                const juce::PathStrokeType& stroke)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, stroke);
}

juce::Point<float> pointOnRing (juce::Point<float> centre, float radius, float angle)
{
    // JUCE's angles: clockwise from 12 o'clock.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void fillDot (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}

int steppedIndex (int steps, float value)
{
    // Rounds to the nearest step: 5 steps and a value of 0.6 give 2.4, so index 2. With a single
    // step the index is always 0.
    return juce::roundToInt ((float) (steps - 1) * value);
}

juce::String valueText (const RingDial::RingSpec& spec, float value)
{
    // A ring without a parameter shows its label but an empty value.
    return spec.param != nullptr ? spec.param->getText (value, kValueTextLength) : juce::String();
}

juce::Font centreValueFont (float v)
{
    // The size follows the centre disc's radius v and stops growing at about v = 36, where 0.36 *
    // v reaches 13.
    return makeFont (fonts().semiBold, juce::jmin (0.36f * v, 13.0f) * 1.25f);
}
} // namespace

RingDial::~RingDial()
{
    rings.clear(); // the attachments call back into this dial: they go before anything else
}

//==============================================================================
void RingDial::setRings (std::vector<RingSpec> specs)
{
    // Destroys the old attachments first, and the indices are reset because they could point past
    // the end of the new list.
    rings.clear();
    hoveredRing = draggedRing = -1;
    rings.resize (specs.size());

    for (size_t i = 0; i < specs.size(); ++i)
    {
        auto& ring = rings[i];
        ring.spec = specs[i];

        if (auto* parameter = ring.spec.param)
        {
            // Read directly, so the first paint is right without waiting for a change callback.
            ring.value = parameter->getValue();
            // The callback captures the parameter and not a ring index, and drops the value it is
            // given; parameterChanged reads the normalised value itself. It also captures this, so
            // no attachment may outlive the dial.
            ring.attachment = std::make_unique<PolledAttachment> (
                *parameter, [this, parameter] (float) { parameterChanged (parameter); });
        }
    }

    layOutRadii();
    repaint();
}

void RingDial::parameterChanged (const juce::RangedAudioParameter* parameter)
{
    // There is no early exit because several rings may show the same parameter.
    for (auto& ring : rings)
        if (ring.spec.param == parameter)
            ring.value = parameter->getValue();

    if (onValueChange)
        onValueChange();

    repaint();
}

void RingDial::setRingEnabled (int ring, bool enabled)
{
    if (ring < 0 || ring >= getNumRings())
        return;

    rings[(size_t) ring].spec.enabled = enabled;

    if (! enabled)
    {
        if (hoveredRing == ring)
            hoveredRing = -1;

        if (draggedRing == ring)
        {
            // mouseUp will no longer see a dragged ring, so the gesture opened in mouseDown has to
            // be closed here or it would stay open.
            if (auto& attachment = rings[(size_t) ring].attachment)
                attachment->endGesture();
            draggedRing = -1;
        }
    }
}

//==============================================================================
float RingDial::outerRadius() const noexcept
{
    // The legend takes its width off first, and the circle fits the smaller side of what remains.
    return juce::jmin ((float) getWidth() - legendWidth, (float) getHeight()) / 2.0f;
}

juce::Point<float> RingDial::getRingCentre() const noexcept
{
    // The circle sits against the right edge, leaving the left to the legend. At 200 x 100 with a
    // 60 px legend the radius is 50 and the centre is (150, 50).
    return { (float) getWidth() - outerRadius(), (float) getHeight() / 2.0f };
}

void RingDial::layOutRadii()
{
    // Radii refer to the middle of the stroke. With an outer radius of 50, a thickness of 6 and a
    // gap of 3, the rings lie at 45, 36, 27 and so on. Too many rings push the radius towards zero
    // or below, and paint skips those.
    auto radius = outerRadius() - ringThickness / 2.0f - kOuterMargin;

    for (auto& ring : rings)
    {
        ring.radius = radius;
        radius -= ringGap + ringThickness;
    }
}

void RingDial::resized()
{
    layOutRadii();
}

int RingDial::ringAt (juce::Point<float> position) const
{
    const auto distance = position.getDistanceFrom (getRingCentre());
    // Half of the gap belongs to each neighbour, so there is no dead zone between rings: thickness
    // 6 and gap 3 give 4.5 px either side. On the shared border the outer ring wins, as it is
    // tested first.
    const auto halfWidth = ringGap / 2.0f + ringThickness / 2.0f;

    for (size_t i = 0; i < rings.size(); ++i)
        if (rings[i].spec.enabled && std::abs (distance - rings[i].radius) <= halfWidth)
            return (int) i;

    return -1;
}

//==============================================================================
void RingDial::paint (juce::Graphics& g)
{
    // The radii also depend on legendWidth, ringThickness and ringGap, so they are refreshed here
    // and not only in resized.
    layOutRadii();
    const auto centre = getRingCentre();
    const auto hot = draggedRing >= 0 ? draggedRing : hoveredRing;

    for (size_t i = 0; i < rings.size(); ++i)
        if (rings[i].radius > kMinimumDrawnRadius)
            paintRing (g, rings[i], (int) i == hot, centre);

    if (legendWidth > 0.0f && ! rings.empty())
        paintLegend (g, centre);

    paintCentre (g, centre);
}

void RingDial::paintRing (juce::Graphics& g, const Ring& ring, bool hot, juce::Point<float> centre) const
{
    const auto& spec = ring.spec;
    const auto roundEnds = ringStroke (ringThickness, juce::PathStrokeType::rounded);

    g.setColour (withMultipliedAlphaByte (Palette::track, hot ? 1.6f : 1.0f));
    strokeArc (g, centre, ring.radius, kArcStart, kArcEnd, roundEnds);

    // The factors multiply: a disabled ring that is not hot ends at 0.82 * 0.25, about a fifth of
    // its colour's alpha.
    const auto valueColour =
        withMultipliedAlphaByte (spec.colour, (hot ? 1.0f : 0.82f) * (spec.enabled ? 1.0f : 0.25f));
    g.setColour (valueColour);

    if (spec.steps >= 1)
    {
        const auto n = spec.steps;
        const auto segment = kArcSpan / (float) n;
        const auto flatEnds = ringStroke (ringThickness - 2.0f, juce::PathStrokeType::butt);

        // Fills the segments up to and including the current one, so the lowest step still lights
        // one. With 4 steps a segment is 75 degrees, and a value of 1/3 is index 1, which fills
        // two.
        for (int j = 0; j <= steppedIndex (n, ring.value); ++j)
            strokeArc (g, centre, ring.radius, (float) j * segment + kArcStart + kSegmentInset,
                       (float) (j + 1) * segment + kArcStart - kSegmentInset, flatEnds);
        return;
    }

    // A bipolar arc grows from 12 o'clock: the value 0.75 gives 0.75 * 300 - 150 = 75 degrees,
    // drawn from 0 to 75. Values under 0.5 extend to the left, which is why the ends are sorted
    // below.
    const auto start = spec.bipolar ? 0.0f : kArcStart;
    const auto angle = ring.value * kArcSpan + kArcStart;

    if (std::abs (angle - start) > kMinimumArc)
        strokeArc (g, centre, ring.radius, juce::jmin (angle, start), juce::jmax (angle, start), roundEnds);

    if (spec.enabled)
        g.setColour (Palette::white.withAlpha (hot ? 1.0f : 0.85f));
    else
        g.setColour (Palette::textFaint);

    fillDot (g, pointOnRing (centre, ring.radius, angle), 5.2f);

    if (spec.bipolar)
    {
        g.setColour (Palette::white.withAlpha (0.6f));
        // Marks the bipolar centre 3.5 px beyond the ring's outer edge.
        fillDot (g, { centre.x, centre.y - ring.radius - ringThickness / 2.0f - 3.5f }, 2.4f);
    }
}

void RingDial::paintLegend (juce::Graphics& g, juce::Point<float> centre) const
{
    const auto hot = draggedRing >= 0 ? draggedRing : hoveredRing;
    // 15 is half of kLegendRow, which centres the rows on the dial: three rings start 45 px above
    // the centre.
    const auto top = centre.y - 15.0f * (float) rings.size();

    for (size_t k = 0; k < rings.size(); ++k)
    {
        const auto& spec = rings[k].spec;
        const auto y = top + kLegendRow * (float) k;
        const auto alpha = spec.enabled ? 1.0f : kDisabledLegendAlpha;
        const auto textColour = withMultipliedAlphaByte ((int) k == hot ? Palette::text : Palette::textDim, alpha);

        g.setColour (withMultipliedAlphaByte (spec.colour, alpha));
        g.fillEllipse (2.0f, y + 4.0f, 5.0f, 5.0f);

        g.setColour (textColour);
        g.setFont (labelFont (7.5f));
        g.drawText (spec.label.toUpperCase(), juce::Rectangle<float> (11.0f, y, legendWidth, 12.0f),
                    juce::Justification::centredLeft, false);
        g.setFont (makeFont (fonts().semiBold, 12.5f));
        g.drawText (valueText (spec, rings[k].value), juce::Rectangle<float> (11.0f, y + 12.0f, legendWidth, 15.0f),
                    juce::Justification::centredLeft, false);
    }
}

void RingDial::paintCentre (juce::Graphics& g, juce::Point<float> centre) const
{
    // The disc ends 4 px inside the innermost ring. Without rings it takes 0.3 of the smaller
    // side, and in both cases v is at least 14.
    const auto inner = rings.empty() ? 0.3f * juce::jmin ((float) getWidth() - legendWidth, (float) getHeight())
                                     : rings.back().radius - ringThickness / 2.0f - 4.0f;
    const auto v = juce::jmax (14.0f, inner);
    const auto cx = centre.x, cy = centre.y;

    // The final true makes the gradient radial, with its brightest point above the middle of the
    // disc.
    g.setGradientFill (juce::ColourGradient (accentColour.withAlpha ((juce::uint8) 0x29), cx, cy - 0.4f * v,
                                             accentColour.withAlpha ((juce::uint8) 0x08), cx, cy + v, true));
    g.fillEllipse (cx - v, cy - v, 2.0f * v, 2.0f * v);

    if (rings.empty())
        return;

    const auto boxX = cx - v + 2.0f;
    const auto boxWidth = juce::jmax (0.0f, 2.0f * v - 4.0f);
    const auto hot = draggedRing >= 0 ? draggedRing : hoveredRing;

    // A hovered or dragged ring replaces the summary below with its own label and value.
    if (hot >= 0)
    {
        const auto& ring = rings[(size_t) hot];
        g.setColour (Palette::textDim);
        g.setFont (labelFont (7.5f));
        g.drawText (ring.spec.label.toUpperCase(), juce::Rectangle<float> (boxX, cy - 15.0f, boxWidth, 12.0f),
                    juce::Justification::centred, false);
        g.setColour (Palette::text);
        g.setFont (centreValueFont (v));
        g.drawText (valueText (ring.spec, ring.value), juce::Rectangle<float> (boxX, cy - 4.0f, boxWidth, 20.0f),
                    juce::Justification::centred, false);
        return;
    }

    // With a second line the main value moves up by 3 px to make room.
    const bool secondLine = showSecondary && rings.size() >= 2;
    g.setColour (Palette::text);
    g.setFont (centreValueFont (v));
    g.drawText (valueText (rings[0].spec, rings[0].value),
                juce::Rectangle<float> (boxX, cy - (secondLine ? 13.0f : 10.0f), boxWidth, 20.0f),
                juce::Justification::centred, false);

    if (! secondLine)
        return;

    juce::StringArray others;
    // Starts at 1 because ring 0 is the main value above; disabled rings are left out.
    for (size_t i = 1; i < rings.size(); ++i)
        if (rings[i].spec.enabled)
            others.add (valueText (rings[i].spec, rings[i].value));

    g.setColour (Palette::textDim);
    g.setFont (makeFont (fonts().regular, 11.25f));
    g.drawText (others.joinIntoString ("   "), juce::Rectangle<float> (boxX, cy + 6.0f, boxWidth, 12.0f),
                juce::Justification::centred, false);
}

//==============================================================================
void RingDial::mouseMove (const juce::MouseEvent& event)
{
    const auto ring = ringAt (event.position);
    setMouseCursor (ring >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // Mouse moves are frequent, so the dial repaints only when the ring under the pointer changes.
    if (ring != hoveredRing)
    {
        hoveredRing = ring;
        repaint();
    }
}

void RingDial::mouseExit (const juce::MouseEvent&)
{
    hoveredRing = -1;
    repaint();
}

void RingDial::mouseDown (const juce::MouseEvent& event)
{
    draggedRing = ringAt (event.position);

    if (draggedRing < 0)
        return;

    lastDragY = event.position.y;
    stepAccumulator = 0.0f;

    // A ring without a parameter has no attachment. It can still be grabbed, but setRingValue then
    // changes nothing.
    if (auto& attachment = rings[(size_t) draggedRing].attachment)
        attachment->beginGesture();
}

void RingDial::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedRing < 0)
        return;

    auto& ring = rings[(size_t) draggedRing];
    // Screen y grows downwards, so moving up is positive: 45 px give 0.25, or 0.0375 with shift.
    // Travel is measured from the previous event, so pressing shift in mid-drag causes no jump.
    const auto travel = (lastDragY - event.position.y) / kDragRange
                        * (event.mods.isShiftDown() ? kFineDrag : 1.0f);
    lastDragY = event.position.y;

    if (ring.spec.steps >= 1)
    {
        if (const auto newValue = steppedDragValue (ring, travel))
            setRingValue (ring, *newValue, false);
    }
    else
    {
        setRingValue (ring, juce::jlimit (0.0f, 1.0f, ring.value + travel), false);
    }

    repaint();
}

std::optional<float> RingDial::steppedDragValue (Ring& ring, float travel)
{
    // Whole segments only: travel accumulates until it crosses half a step either way.
    const auto n = ring.spec.steps;
    const auto current = steppedIndex (n, ring.value);
    auto index = current;
    // With 4 steps a travel of 0.15 (27 px) adds 0.6, which moves one step up and leaves -0.4, so
    // the next step up needs another 0.9.
    stepAccumulator += (float) n * travel;

    while (stepAccumulator >= 0.5f)
    {
        stepAccumulator -= 1.0f;
        ++index;
    }

    while (stepAccumulator <= -0.5f)
    {
        stepAccumulator += 1.0f;
        --index;
    }

    index = juce::jlimit (0, n - 1, index);
    // No change means nothing is sent. This also protects the division below: with one step the
    // index is always 0, so n - 1 = 0 is never reached.
    if (index == current)
        return std::nullopt;

    return (float) index / (float) (n - 1);
}

void RingDial::setRingValue (Ring& ring, float newValue, bool asCompleteGesture)
{
    auto* parameter = ring.spec.param;

    if (parameter == nullptr || ring.attachment == nullptr)
        return;

    // newValue is normalised 0..1, while the attachment is given the value in the parameter's own
    // units.
    const auto plain = parameter->getNormalisableRange().convertFrom0to1 (newValue);

    if (asCompleteGesture)
        ring.attachment->setValueAsCompleteGesture (plain);
    else
        ring.attachment->setValueAsPartOfGesture (plain);

    // Reads the value back, so the ring shows what the parameter holds even if its range snapped
    // the request.
    ring.value = parameter->getValue();
}

void RingDial::mouseUp (const juce::MouseEvent&)
{
    if (draggedRing >= 0)
    {
        if (auto& attachment = rings[(size_t) draggedRing].attachment)
            attachment->endGesture();

        // Reported for a click without movement too, but not if the ring was disabled during the
        // drag.
        notifyEdit();
    }

    draggedRing = -1;
    repaint();
}

void RingDial::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto index = ringAt (event.position);

    if (index < 0 || rings[(size_t) index].spec.param == nullptr)
        return;

    auto& ring = rings[(size_t) index];
    // getDefaultValue is already normalised, as setRingValue expects.
    setRingValue (ring, juce::jlimit (0.0f, 1.0f, ring.spec.param->getDefaultValue()), true);
    notifyEdit();
    repaint();
}

void RingDial::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (rings.empty())
        return;

    // Off the rings, the wheel acts on the hovered ring if there is one, and otherwise on the
    // outermost.
    auto index = ringAt (event.position);
    if (index < 0)
        index = hoveredRing >= 0 ? hoveredRing : 0;

    auto& ring = rings[(size_t) index];
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;

    if (ring.spec.steps >= 1)
    {
        const auto n = ring.spec.steps;
        const auto current = steppedIndex (n, ring.value);
        // One step per wheel event, however large the delta.
        const auto next = juce::jlimit (0, n - 1, current + (delta > 0.0f ? 1 : -1));

        // At either end the wheel still counts as an edit, so the owner sees the gesture.
        if (next != current)
            setRingValue (ring, (float) next / (float) (n - 1), true);
    }
    else
    {
        const auto fine = event.mods.isShiftDown() ? kFineWheel : 1.0f;
        // A delta of 0.5 moves the value by 0.03, or by 0.006 with shift.
        setRingValue (ring, juce::jlimit (0.0f, 1.0f, ring.value + delta * kWheelStep * fine), true);
    }

    notifyEdit();
    repaint();
}

// Signals user input only; parameterChanged reports value changes through onValueChange instead.
void RingDial::notifyEdit()
{
    if (onEdit)
        onEdit();
}
} // namespace kelto::ui
