/*
 * Loads the embedded typefaces on the first call to fonts() and makes sized fonts from them for
 * the rest of the editor.
 */
#include "FontSet.h"

#include "FontData.h"

namespace kelto::ui
{
namespace
{
juce::Typeface::Ptr loadTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

FontSet* makeFontSet()
{
    auto* set = new FontSet();
    set->regular = loadTypeface (FontData::ManropeRegular_ttf, FontData::ManropeRegular_ttfSize);
    set->medium = loadTypeface (FontData::ManropeMedium_ttf, FontData::ManropeMedium_ttfSize);
    set->semiBold = loadTypeface (FontData::ManropeSemiBold_ttf, FontData::ManropeSemiBold_ttfSize);
    set->bold = loadTypeface (FontData::ManropeBold_ttf, FontData::ManropeBold_ttfSize);
    set->wordmark = loadTypeface (FontData::zarvoFont_ttf, FontData::zarvoFont_ttfSize);
    return set;
}
} // namespace

const FontSet& fonts()
{
    // Never destroyed: fonts may still be asked for while other statics are torn down.
    static const FontSet* const set = makeFontSet();
    // The static's initialiser runs once even if several threads make the first call together.
    return *set;
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);

    // A font made from a typeface alone has a default height, so the wanted one is set afterwards.
    return juce::Font (typeface).withHeight (height);
}

juce::Font labelFont (float size)
{
    // A size of 8.5 gives a height of about 11.16.
    return makeFont (fonts().medium, size * 1.05f * 1.25f).withExtraKerningFactor (0.12f);
}
} // namespace kelto::ui
