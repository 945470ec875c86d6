#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelto::ui
{
/** The editor's typefaces, made once per process from the embedded font files and never freed. */
struct FontSet
{
    juce::Typeface::Ptr regular, medium, semiBold, bold;
    juce::Typeface::Ptr wordmark; // the product wordmark in the header, nothing else
};

/** The process's font set, created on the first call (thread-safe). */
const FontSet& fonts();

/** A font on the typeface at the given JUCE height; the default font of that height when the
    typeface is missing. */
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);

/** The caps label style of every upper-case caption: medium, height size * 1.3125, kerning 0.12. */
juce::Font labelFont (float size);
} // namespace kelto::ui
