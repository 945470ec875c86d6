/*
 * Paints a band's dot and number, then three rows of label and value from a running y, taking each
 * value's text from the parameter that the caller's lookup returns.
 */
#include "BandReadout.h"

#include "BandShape.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

namespace kelto::ui
{
void BandReadout::paint (juce::Graphics& g, juce::Rectangle<int> bounds, int band, int type, juce::Colour c,
                         const ParameterLookup& bandParameter)
{
    const auto ix = (float) bounds.getX(), iy = (float) bounds.getY(), iw = (float) bounds.getWidth();

    g.setColour (c);
    // The 7 px dot is centred in a 10 px column, so it starts 1.5 px in; an area narrower than
    // that centres it on its own width.
    g.fillEllipse (ix + (juce::jmin (iw, 10.0f) - 7.0f) / 2.0f, iy + 1.5f, 7.0f, 7.0f);
    g.setColour (Palette::textDim);
    g.setFont (labelFont (8.5f));
    g.drawText ("BAND " + juce::String (band + 1), juce::Rectangle<float> (ix + 15.0f, iy - 2.0f, iw - 15.0f, 14.0f),
                juce::Justification::centredLeft, false);

    struct Entry
    {
        const char* label;
        const char* suffix;
        juce::Colour colour;
    };

    // A cut counts as full strength because its third row shows a slope; a type that is neither,
    // such as 5, gets 0.3. The first two rows ignore this alpha.
    const auto gainAlpha = BandShape::hasGain (type) || BandShape::isCut (type) ? 0.85f : 0.3f;
    const Entry entries[] = { { "FREQ", "freq", c },
                              { "Q", "q", Palette::lighter (c) },
                              BandShape::isCut (type)
                                  ? Entry { "SLOPE", "slope", Palette::white.withAlpha (gainAlpha) }
                                  : Entry { "GAIN", "gain", Palette::white.withAlpha (gainAlpha) } };

    auto y = iy + 18.0f;
    for (const auto& entry : entries)
    {
        const auto* param = bandParameter (entry.suffix);
        g.setColour (entry.colour);
        g.fillEllipse (ix, y + 4.0f, 5.0f, 5.0f);
        g.setColour (Palette::textDim);
        g.setFont (labelFont (7.0f));
        g.drawText (entry.label, juce::Rectangle<float> (ix + 9.0f, y, 80.0f, 11.0f), juce::Justification::centredLeft,
                    false);
        g.setColour (Palette::text);
        g.setFont (makeFont (fonts().semiBold, 11.875f));
        // A suffix without a parameter leaves the value blank, while its dot and label are still
        // drawn.
        g.drawText (param != nullptr ? param->getText (param->getValue(), 24) : juce::String(),
                    juce::Rectangle<float> (ix + 9.0f, y + 11.0f, 80.0f, 14.0f), juce::Justification::centredLeft,
                    false);
        // The rows start 18, 45 and 72 px below the top.
        y += 27.0f;
    }
}
} // namespace kelto::ui
