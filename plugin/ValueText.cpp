#include "ValueText.h"

#include <cmath>

namespace kelto::valueText
{
namespace
{
juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

// Halves go to the even neighbour, as the default floating-point rounding mode does.
juce::String roundedToEven (double value)
{
    return juce::String (static_cast<long long> (std::nearbyint (value)));
}
} // namespace

juce::String frequency (float hz)
{
    const double v = hz;
    if (v >= 10000.0)
        return fixed (v / 1000.0, 1) + " kHz";
    if (v >= 1000.0)
        return fixed (v / 1000.0, 2) + " kHz";
    if (v >= 100.0)
        return roundedToEven (v) + " Hz";
    return fixed (v, 1) + " Hz";
}

juce::String signedDecibels (float db)
{
    const double shown = std::abs (db) < 0.05f ? 0.0 : static_cast<double> (db);
    return (db > 0.05f ? "+" : "") + fixed (shown, 1) + " dB";
}

// Values that round to zero show as "0.0", never "-0.0", which would not read back as itself.
juce::String plainDecibels (float db) { return fixed (std::abs (db) < 0.05f ? 0.0 : static_cast<double> (db), 1) + " dB"; }

juce::String q (float value)
{
    if (value < 1.0f)
        return fixed (value, 3);
    if (value < 10.0f)
        return fixed (value, 2);
    return fixed (value, 1);
}

juce::String time (float ms)
{
    const double v = ms;
    if (v >= 1000.0)
        return fixed (v / 1000.0, 2) + " s";
    if (v >= 100.0)
        return roundedToEven (v) + " ms";
    if (v >= 10.0)
        return fixed (v, 1) + " ms";
    return fixed (v, 2) + " ms";
}

juce::String percent (float value)
{
    return juce::String (static_cast<long long> (std::round (static_cast<double> (value)))) + " %";
}

float parseFrequency (const juce::String& text)
{
    const double value = text.retainCharacters ("0123456789.").getDoubleValue();
    return static_cast<float> (text.containsChar ('k') ? value * 1000.0 : value);
}

float parseNumber (const juce::String& text)
{
    return static_cast<float> (text.retainCharacters ("-0123456789.").getDoubleValue());
}

float parseTime (const juce::String& text)
{
    // Times from one second up show in seconds ("1.50 s"), so a trailing "s" without "m" is
    // seconds; anything else is milliseconds.
    const auto trimmed = text.trim();
    const bool seconds = trimmed.endsWith ("s") && !trimmed.endsWith ("ms");
    return parseNumber (text) * (seconds ? 1000.0f : 1.0f);
}
} // namespace kelto::valueText
