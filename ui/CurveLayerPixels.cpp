/*
 * Unpacks an ARGB layer into flat byte arrays so that blending needs no access to the source
 * image. capture rebuilds the arrays, the spans and the row range together; blendOnto only reads
 * them and relies on their sizes agreeing. Calling it before any capture blends nothing, as the
 * row range is empty.
 */
#include "CurveLayerPixels.h"

#include <algorithm>
#include <cstring>

namespace kelto::ui
{
void CurveLayerPixels::capture (const juce::Image& layer)
{
    const juce::Image::BitmapData source (layer, juce::Image::BitmapData::readOnly);
    jassert (source.pixelFormat == juce::Image::ARGB);
    width = source.width;
    height = source.height;
    colours.assign ((size_t) (width * height * 3), 0);
    // Zero alpha keeps the target's byte, so clear pixels inside a span need no test when
    // blending.
    alphas.assign ((size_t) (width * height * 3), 0);
    spans.assign ((size_t) height, {});

    int first = -1, last = -1;
    for (int y = 0; y < height; ++y)
    {
        const auto* pixels = reinterpret_cast<const juce::PixelARGB*> (source.getLinePointer (y));
        auto* colourRow = colours.data() + (size_t) (y * width * 3);
        auto* alphaRow = alphas.data() + (size_t) (y * width * 3);
        // Starts inverted, so a row without pixels fails left < right and keeps its empty span.
        int left = width, right = 0;
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = pixels[x].getAlpha();
            if (alpha == 0)
                continue;
            left = std::min (left, x);
            right = x + 1;
            juce::PixelRGB rgb;
            rgb.set (pixels[x]);
            std::memcpy (colourRow + x * 3, &rgb, 3);
            std::fill_n (alphaRow + x * 3, 3, alpha);
        }
        if (left < right)
        {
            spans[(size_t) y] = { left, right };
            first = first < 0 ? y : first;
            last = y;
        }
    }
    rows = first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// PixelRGB::blend (PixelARGB) byte by byte: channel = colour + (channel × (256 − alpha)) >> 8. A
// clear pixel adds nothing and keeps the channel.
void CurveLayerPixels::blendOnto (juce::Image::BitmapData& target, juce::Range<int> targetRows) const
{
    if (target.width != width || target.height != height || target.pixelStride != 3)
        return;

    const int bytes = width * 3;
    const auto blended = rows.getIntersectionWith (targetRows);
    // The intersection also keeps y within spans when targetRows reaches past the layer.
    for (int y = blended.getStart(); y < blended.getEnd(); ++y)
    {
        const auto span = spans[(size_t) y];
        auto* to = target.getLinePointer (y);
        const auto* colour = colours.data() + (size_t) (y * bytes);
        const auto* alpha = alphas.data() + (size_t) (y * bytes);
        // Colour 100 and alpha 128 over 200 give 100 + ((200 * 128) >> 8) = 200.
        for (int i = span.getStart() * 3; i < span.getEnd() * 3; ++i)
            to[i] = (juce::uint8) std::min (255u, colour[i] + ((to[i] * (256u - alpha[i])) >> 8));
    }
}
} // namespace kelto::ui
