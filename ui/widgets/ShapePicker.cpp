/*
 * Draws the filter shapes as a grid of small curves and writes the clicked cell's index to the
 * bound parameter. A click does not touch the selection: it sets the value through the attachment,
 * whose callback reads the parameter back, stores the index, calls onChange and repaints. Painting
 * and hit testing share cellBounds, so what is drawn and what is clickable stay in step. Cell
 * number, shape type, name index and choice index are the same number, so their orders must match.
 */
#include "ShapePicker.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kIconSegments = 24;

const char* const shapeNames[ShapePicker::kShapes] = { "Bell",  "Low Shelf", "High Shelf", "Low Cut",
                                                       "High Cut", "Notch", "Band Pass", "Tilt" };

/** Height of a bump shape at x: a Gaussian of relative width k around the icon's middle. */
float bump (float x, float left, float width, float k)
{
    // Distance from the middle in units of k * width. With left 0, width 100 and k 0.28, x = 78
    // gives t = 1 and a height of exp (-2.5), about 0.08; the middle gives 1.
    const auto t = (x - (left + width / 2.0f)) / (k * width);
    return std::exp (-2.5f * t * t);
}

float smoothStep (float u)
{
    // An S-curve that is 0.5 at u = 0.5 and comes within 0.001 of 0 and 1 at the ends.
    return 0.5f * std::tanh (7.0f * (u - 0.5f)) + 0.5f;
}
} // namespace

ShapePicker::~ShapePicker()
{
    attachment.reset(); // its callback refers to this picker
}

void ShapePicker::setParameter (juce::RangedAudioParameter* parameter)
{
    // The old attachment goes before param changes, because its callback reads whatever param
    // points to.
    attachment.reset();
    param = parameter;

    if (param == nullptr)
        return;

    // Read directly, so the selection is right before any callback; onChange is not called for
    // binding.
    selected = choiceIndex();
    attachment = std::make_unique<PolledAttachment> (*param, [this] (float) {
        selected = choiceIndex();
        if (onChange)
            onChange();
        repaint();
    });
    repaint();
}

int ShapePicker::choiceIndex() const
{
    // Needs a bound parameter. For a range of 0 to 7 in steps of 1, a normalised 3/7 converts to
    // 3; snapping and rounding absorb float error before the index is used.
    const auto& range = param->getNormalisableRange();
    const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue())));
    return juce::roundToInt (plain);
}

//==============================================================================
int ShapePicker::rows() const noexcept
{
    // Division rounded up, so a part-filled last row counts: 4 columns give 11 / 4 = 2 rows, 3
    // columns give 10 / 3 = 3. A column count below 1 is taken as 1.
    return (juce::jmax (1, columns) + kShapes - 1) / juce::jmax (1, columns);
}

juce::Rectangle<float> ShapePicker::cellBounds (int cell) const noexcept
{
    const auto cw = (float) getWidth() / (float) juce::jmax (1, columns);
    const auto ch = (float) getHeight() / (float) rows();
    return { (float) (cell % juce::jmax (1, columns)) * cw, (float) (cell / juce::jmax (1, columns)) * ch, cw, ch };
}

int ShapePicker::cellAt (juce::Point<float> position) const noexcept
{
    for (int cell = 0; cell < kShapes; ++cell)
        if (cellBounds (cell).contains (position))
            return cell;

    return -1;
}

//==============================================================================
juce::Path ShapePicker::shapeIconPath (int type, juce::Rectangle<float> area)
{
    const auto x = area.getX(), w = area.getWidth(), h = area.getHeight();
    const auto amplitude = 0.42f * h;
    const auto mid = area.getY() + h / 2.0f; // y grows downwards: up is minus

    // Each shape: where the curve starts, and its height at x_i with u = i / 24.
    std::function<float (float xi, float u)> point;
    // The loop below begins at u = 1/24, so a shape whose curve is away from the middle at u = 0
    // sets its own start, or the first segment would slant.
    float start = mid;

    switch (type)
    {
        case 0:
            point = [=] (float xi, float) { return mid - bump (xi, x, w, 0.28f) * amplitude; };
            break;
        case 1:
            start = mid - amplitude;
            point = [=] (float, float u) { return mid - amplitude + smoothStep (u) * amplitude; };
            break;
        case 2:
            point = [=] (float, float u) { return mid - smoothStep (u) * amplitude; };
            break;
        case 3:
            // Matches the curve at u = 0: -0.1 + 1.3 = 1.2 amplitudes below the middle. It then
            // rises and levels off just above the middle; case 4 is its mirror image.
            start = mid + 1.2f * amplitude;
            point = [=] (float, float u) { return mid - 0.1f * amplitude + 1.3f * amplitude * std::exp (-6.0f * u); };
            break;
        case 4:
            start = mid - 0.1f * amplitude;
            point = [=] (float, float u) {
                return mid - 0.1f * amplitude + 1.3f * amplitude * std::exp (-6.0f * (1.0f - u));
            };
            break;
        case 5:
            point = [=] (float xi, float) { return mid + 1.25f * bump (xi, x, w, 0.12f) * amplitude; };
            break;
        case 6:
            start = mid + amplitude;
            // The peak is at mid + amplitude - 2 * amplitude, one amplitude above the middle,
            // while the skirts stay near one below.
            point = [=] (float xi, float) { return mid + amplitude - 2.0f * bump (xi, x, w, 0.22f) * amplitude; };
            break;
        case 7:
            start = mid + 0.8f * amplitude;
            point = [=] (float, float u) { return mid - 0.8f * amplitude * std::tanh (4.0f * (u - 0.5f)); };
            break;
        default:
            break;
    }

    juce::Path path;
    path.startNewSubPath (x, start);

    // An unknown type has left point empty, and calling an empty std::function would throw.
    if (! point)
    {
        path.lineTo (x + w, mid);
        return path;
    }

    for (int i = 1; i <= kIconSegments; ++i)
    {
        const auto u = (float) i / (float) kIconSegments;
        const auto xi = x + u * w;
        path.lineTo (xi, point (xi, u));
    }

    return path;
}

void ShapePicker::paint (juce::Graphics& g)
{
    for (int cell = 0; cell < kShapes; ++cell)
    {
        const auto bounds = cellBounds (cell);
        const auto cw = bounds.getWidth(), ch = bounds.getHeight();

        if (cell == selected)
        {
            g.setColour (accentColour.withAlpha ((juce::uint8) 0x1f));
            g.fillRoundedRectangle (bounds.getX() + 2.0f, bounds.getY() + 2.0f, cw - 4.0f, ch - 4.0f, 5.0f);
        }

        // Equal margins centre the icon: 0.17 + 0.66 + 0.17 across and 0.24 + 0.52 + 0.24 down.
        const juce::Rectangle<float> icon (bounds.getX() + 0.17f * cw, bounds.getY() + 0.24f * ch, 0.66f * cw,
                                           0.52f * ch);
        auto width = 1.5f;

        if (cell == selected)
        {
            g.setColour (accentColour);
            width = 2.0f;
        }
        else
        {
            g.setColour (cell == hovered ? Palette::text : Palette::textFaint);
        }

        g.strokePath (shapeIconPath (cell, icon),
                      juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==============================================================================
void ShapePicker::setHovered (int cell)
{
    if (cell == hovered)
        return;

    hovered = cell;
    setTooltip (cell >= 0 ? shapeNames[cell] : "");
    repaint();
}

void ShapePicker::mouseMove (const juce::MouseEvent& event)
{
    setHovered (cellAt (event.position));
}

void ShapePicker::mouseExit (const juce::MouseEvent&)
{
    setHovered (-1);
}

void ShapePicker::mouseDown (const juce::MouseEvent& event)
{
    const auto cell = cellAt (event.position);

    // The selection follows through the attachment, whoever changes the shape.
    if (cell >= 0 && attachment != nullptr)
        attachment->setValueAsCompleteGesture ((float) cell);
}
} // namespace kelto::ui
