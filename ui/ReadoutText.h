#pragma once

#include "dsp/BandSettings.h"

#include <juce_core/juce_core.h>

namespace kelto::ui
{
/** The texts of the graph's readouts: a band's settings, and the frequency and note under the
    pointer. Values are written as their parameters show them. */
struct ReadoutText
{
    /** Frequency, then gain (shapes with gain), slope (cuts), Q and, for a dynamic band, its
        current offset, three spaces apart: "1.00 kHz   +6.0 dB   Q 1.00". */
    static juce::String band (const dsp::BandSettings& settings, float dynamicOffsetDb);

    /** The nearest note of equal temperament (A4 = 440 Hz) and how far the frequency lies from it,
        in cents. */
    struct Note
    {
        juce::String name; // e.g. "A4", "C#3"
        int cents = 0;
    };
    static Note nearestNote (double hz);

    /** "440 Hz   A4", or with cents "440 Hz   A4 +0c". */
    static juce::String pointer (double hz, bool withCents);
};
} // namespace kelto::ui
