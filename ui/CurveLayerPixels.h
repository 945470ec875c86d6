#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kelto::ui
{
/** The graph's cached curve layer, kept in the byte order of an RGB image for blending onto one:
    each pixel's premultiplied colour and its alpha as three bytes each, the rows that hold
    anything and, in each row, the columns from its first pixel to its last. Blending is then one flat pass over bytes per row, which the compiler does many at a
    time, with JUCE's arithmetic for an RGB pixel under a premultiplied one. */
class CurveLayerPixels
{
public:
    /** Takes the pixels of an ARGB image. */
    void capture (const juce::Image& layer);

    /** Blends the layer onto the given rows of an RGB image of the same size; does nothing for
        another size. */
    void blendOnto (juce::Image::BitmapData& target, juce::Range<int> targetRows) const;

    /** The pixel rows that hold anything, empty when the layer is clear. */
    juce::Range<int> rowsDrawnOn() const noexcept { return rows; }

private:
    std::vector<juce::uint8> colours, alphas; // three bytes a pixel, rows of width * 3
    int width = 0, height = 0;
    juce::Range<int> rows;
    std::vector<juce::Range<int>> spans; // per row, the columns from its first pixel to its last
};
} // namespace kelto::ui
