#pragma once

#include <juce_core/juce_core.h>

namespace kelto
{
/** The texts the parameters show for their values, and the parsers that turn typed text back into
    values. Each is a pure function of its argument. */
namespace valueText
{
juce::String frequency (float hz);
juce::String signedDecibels (float db);
juce::String plainDecibels (float db);
juce::String q (float q);
juce::String time (float ms);
juce::String percent (float percent);

/** Digits and points only; a lower-case "k" anywhere means kilohertz ("2.5 kHz" is 2500). */
float parseFrequency (const juce::String& text);

/** Digits, points and minus signs only ("-3.5 dB" is −3.5). */
float parseNumber (const juce::String& text);

/** As parseNumber, in milliseconds, except that a text ending in "s" but not "ms" is in seconds
    ("1.50 s" is 1500). */
float parseTime (const juce::String& text);
} // namespace valueText
} // namespace kelto
