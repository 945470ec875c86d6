/*
 * Joins already formatted values into one line per readout. Which parts a band shows depends on
 * what its filter type supports and on its dynamic flag, while Q is shown for every type. The
 * pointer's text adds the nearest note, worked out from the frequency alone.
 */
#include "ReadoutText.h"

#include "dsp/FilterDesign.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ValueText.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
const char* const kSpacer = "   ";
const char* const kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

juce::String ReadoutText::band (const dsp::BandSettings& settings, float dynamicOffsetDb)
{
    const auto type = static_cast<dsp::FilterType> (settings.type);
    auto text = valueText::frequency (static_cast<float> (settings.frequency));

    if (dsp::filterTypeHasGain (type))
        text << kSpacer << valueText::signedDecibels (static_cast<float> (settings.gain));
    if (dsp::filterTypeHasSlope (type))
        text << kSpacer << slopeNames()[juce::jlimit (0, dsp::kNumSlopes - 1, static_cast<int> (settings.slope))];

    text << kSpacer << "Q " << valueText::q (static_cast<float> (settings.q));

    if (settings.dynamic)
        text << kSpacer << "DYN " << valueText::signedDecibels (dynamicOffsetDb);
    return text;
}

// Needs a frequency above zero for the logarithm. 452 Hz gives 69.466, so key 69 and 47 cents; 69
// % 12 = 9 picks "A" and 69 / 12 - 1 = 4 the octave, hence "A4".
ReadoutText::Note ReadoutText::nearestNote (double hz)
{
    const double midi = 12.0 * std::log2 (hz / 440.0) + 69.0;
    const auto key = static_cast<int> (std::round (midi)); // halves away from zero
    Note note;
    note.cents = static_cast<int> (std::round ((midi - key) * 100.0));
    note.name = juce::String (kNoteNames[((key % 12) + 12) % 12]) + juce::String (key / 12 - 1);
    return note;
}

juce::String ReadoutText::pointer (double hz, bool withCents)
{
    const auto note = nearestNote (hz);
    auto text = valueText::frequency (static_cast<float> (hz)) + kSpacer + note.name;
    // A negative number brings its own minus sign, so only the plus is written here; 0 shows as
    // "+0c".
    if (withCents)
        text << (note.cents >= 0 ? " +" : " ") << note.cents << "c";
    return text;
}
} // namespace kelto::ui
