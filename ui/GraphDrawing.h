#pragma once

#include "widgets/Palette.h"

#include <juce_graphics/juce_graphics.h>

/** The strokes and small drawing steps that every layer of the EQ graph draws with, so that the
    layers in their own files keep the same line ends and alphas. */
namespace kelto::ui::graphDrawing
{
inline juce::PathStrokeType thinStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

inline juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

inline juce::Colour withAlphaFraction (juce::Colour colour, float alpha)
{
    return colour.withAlpha (Palette::alphaByte (alpha));
}

inline juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}

inline void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace kelto::ui::graphDrawing
