/*
 * Defines the plugin's parameters as two tables of rows and does the work that depends on them:
 * creating the JUCE parameters, mapping host indices to IDs, reading a band into a BandSettings
 * record and claiming a free band. Row order is shared state in effect, since the enums in the
 * header index the tables and createParameterLayout adds parameters in the same order. Values
 * travel from the tree's raw plain floats through rawValue and makeBandSettings to the record, and
 * back through setPlainValue, which normalises them and notifies the host.
 */
#include "ParameterLayout.h"

#include "ValueText.h"

#include <algorithm>
#include <cmath>

namespace kelto
{
namespace
{
// These adapters match the signature of ParameterSpec::choices, which returns a pointer, while the
// name functions return references. A table row holds just the function, so a list is fetched only
// when its parameter is made.
const juce::StringArray* filterTypeList() { return &filterTypeNames(); }
const juce::StringArray* channelModeList() { return &channelModeNames(); }
const juce::StringArray* slopeList() { return &slopeNames(); }
const juce::StringArray* oversamplingList() { return &oversamplingNames(); }
const juce::StringArray* analyzerSpeedList() { return &analyzerSpeedNames(); }
const juce::StringArray* analyzerResolutionList() { return &analyzerResolutionNames(); }
const juce::StringArray* analyzerTiltList() { return &analyzerTiltNames(); }
const juce::StringArray* displayRangeList() { return &displayRangeNames(); }
const juce::StringArray* sidechainSourceList() { return &sidechainSourceNames(); }

constexpr auto toggle = ParameterKind::toggle;
constexpr auto choice = ParameterKind::choice;
constexpr auto linear = ParameterKind::linearFloat;
constexpr auto logarithmic = ParameterKind::logFloat;

// Turns a plain value into display text. Kind none leaves the switch and gets JUCE's default float
// text.
juce::String formatValue (ValueTextKind kind, float value)
{
    switch (kind)
    {
        case ValueTextKind::frequency: return valueText::frequency (value);
        case ValueTextKind::signedDecibels: return valueText::signedDecibels (value);
        case ValueTextKind::plainDecibels: return valueText::plainDecibels (value);
        case ValueTextKind::q: return valueText::q (value);
        case ValueTextKind::time: return valueText::time (value);
        case ValueTextKind::percent: return valueText::percent (value);
        case ValueTextKind::none: break;
    }
    return juce::String (value);
}

// Inverse of formatValue for typed text. Only frequency and time have parsers of their own; the
// other kinds share parseNumber.
float parseValue (ValueTextKind kind, const juce::String& text)
{
    switch (kind)
    {
        case ValueTextKind::frequency: return valueText::parseFrequency (text);
        case ValueTextKind::time: return valueText::parseTime (text);
        case ValueTextKind::signedDecibels:
        case ValueTextKind::plainDecibels:
        case ValueTextKind::q:
        case ValueTextKind::percent:
        case ValueTextKind::none: break;
    }
    return valueText::parseNumber (text);
}

// Builds one parameter from a row. Toggles and choices return early; both float kinds go on to the
// shared code below. A choice row must have a choices function, as it is called without a null
// check, and its range comes from the length of that list, not from the row's minimum and maximum.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec, const juce::String& id,
                                                           const juce::String& name)
{
    // The 1 is JUCE's version hint, which its Audio Unit wrapper uses when ordering parameters.
    const juce::ParameterID parameterId { id, 1 };

    switch (spec.kind)
    {
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (parameterId, name, spec.defaultValue > 0.5f);

        case ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice> (parameterId, name, *spec.choices(),
                                                                 static_cast<int> (spec.defaultValue));

        case ParameterKind::linearFloat:
        case ParameterKind::logFloat: break;
    }

    // For the linear range, interval 0 means no snapping and skew 1 means an even scale, so 0 dB
    // in -30..30 sits at 0.5.
    const auto range = spec.kind == ParameterKind::logFloat
                           ? logRange (spec.minimum, spec.maximum)
                           : juce::NormalisableRange<float> (spec.minimum, spec.maximum, 0.0f, 1.0f);
    // Copied so that the lambdas, which live as long as the parameter, hold no reference to spec.
    const auto textKind = spec.text;

    // The unnamed int is the maximum text length JUCE passes along; it is ignored, so the text may
    // be longer.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (spec.label)
                          .withStringFromValueFunction ([textKind] (float value, int)
                                                        { return formatValue (textKind, value); })
                          .withValueFromStringFunction (
                              [textKind] (const juce::String& text) { return parseValue (textKind, text); });

    return std::make_unique<juce::AudioParameterFloat> (parameterId, name, range, spec.defaultValue, attributes);
}

// Takes a value in the parameter's own unit, because setValueNotifyingHost expects 0..1: a gain of
// 15 dB in -30..30 is sent as 0.75.
void setPlainValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// getDefaultValue is already normalised, so converting it as setPlainValue does would be wrong.
void resetToDefault (juce::RangedAudioParameter& parameter)
{
    parameter.setValueNotifyingHost (parameter.getDefaultValue());
}

// Returns the plain value, not the normalised one: a choice gives its index, a frequency gives Hz.
// An ID the tree does not know reads as 0. Each call builds the ID string and looks it up, so this
// is not meant for per-sample use.
float rawValue (const juce::AudioProcessorValueTreeState& state, int band, int suffixIndex)
{
    const auto* value = state.getRawParameterValue (
        bandParameterId (band, bandParameterSpecs()[static_cast<size_t> (suffixIndex)].id));
    return value != nullptr ? value->load() : 0.0f;
}

int roundedIndex (float value, int highest) noexcept
{
    return juce::jlimit (0, highest, juce::roundToInt (value));
}
} // namespace

// Rows must stay in BandParameter order, because code indexes this table and the raw value array
// with that enum. The order also fixes host indices, and the IDs are the keys under which the tree
// saves its state, so moving or renaming a row affects existing sessions.
const std::array<ParameterSpec, kParametersPerBand>& bandParameterSpecs()
{
    static const std::array<ParameterSpec, kParametersPerBand> specs { {
        { "used", "Used", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "on", "On", toggle, 0, 1, 1, "", ValueTextKind::none, nullptr },
        { "type", "Type", choice, 0, 7, 0, "", ValueTextKind::none, filterTypeList },
        { "freq", "Frequency", logarithmic, 10, 30000, 1000, "Hz", ValueTextKind::frequency, nullptr },
        { "gain", "Gain", linear, -30, 30, 0, "dB", ValueTextKind::signedDecibels, nullptr },
        { "q", "Q", logarithmic, 0.025f, 40, 1, "", ValueTextKind::q, nullptr },
        { "slope", "Slope", choice, 0, 7, 3, "", ValueTextKind::none, slopeList },
        { "chan", "Channel", choice, 0, 4, 0, "", ValueTextKind::none, channelModeList },
        { "dyn", "Dynamic", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "dynrange", "Dynamic Range", linear, -30, 30, 0, "dB", ValueTextKind::signedDecibels, nullptr },
        { "dynauto", "Auto Threshold", toggle, 0, 1, 1, "", ValueTextKind::none, nullptr },
        { "dynthr", "Threshold", linear, -60, 0, -30, "dB", ValueTextKind::plainDecibels, nullptr },
        { "dynatk", "Attack", logarithmic, 0.1f, 500, 10, "ms", ValueTextKind::time, nullptr },
        { "dynrel", "Release", logarithmic, 1, 2000, 120, "ms", ValueTextKind::time, nullptr },
        { "dynsc", "Sidechain", choice, 0, 1, 0, "", ValueTextKind::none, sidechainSourceList },
    } };
    return specs;
}

// Rows must stay in GlobalParameter order. ParameterChangeCounters listens to the rows from the
// first up to mrHi, 14 in all, so a global that the audio path needs to notice has to come before
// or at that position.
const std::array<ParameterSpec, kNumGlobalParameters>& globalParameterSpecs()
{
    static const std::array<ParameterSpec, kNumGlobalParameters> specs { {
        { "out_gain", "Output Gain", linear, -30, 30, 0, "dB", ValueTextKind::signedDecibels, nullptr },
        { "gain_scale", "Gain Scale", linear, 0, 200, 100, "%", ValueTextKind::percent, nullptr },
        { "auto_gain", "Auto Gain", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "phase_inv", "Phase Invert", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "bypass", "Bypass", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "delta", "Delta Listen", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "oversample", "Oversampling", choice, 0, 2, 0, "", ValueTextKind::none, oversamplingList },
        { "mr_on", "Make Room", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "mr_depth", "Make Room Depth", linear, 0, 24, 8, "dB", ValueTextKind::plainDecibels, nullptr },
        { "mr_sense", "Make Room Sensitivity", linear, -12, 12, 0, "dB", ValueTextKind::signedDecibels, nullptr },
        { "mr_attack", "Make Room Attack", logarithmic, 0.5f, 200, 8, "ms", ValueTextKind::time, nullptr },
        { "mr_release", "Make Room Release", logarithmic, 20, 2000, 180, "ms", ValueTextKind::time, nullptr },
        { "mr_lo", "Make Room Low", logarithmic, 20, 20000, 80, "Hz", ValueTextKind::frequency, nullptr },
        { "mr_hi", "Make Room High", logarithmic, 20, 20000, 12000, "Hz", ValueTextKind::frequency, nullptr },
        { "an_pre", "Analyzer Pre", toggle, 0, 1, 1, "", ValueTextKind::none, nullptr },
        { "an_post", "Analyzer Post", toggle, 0, 1, 1, "", ValueTextKind::none, nullptr },
        { "an_sc", "Analyzer Sidechain", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "an_freeze", "Analyzer Freeze", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
        { "an_speed", "Analyzer Speed", choice, 0, 4, 2, "", ValueTextKind::none, analyzerSpeedList },
        { "an_res", "Analyzer Resolution", choice, 0, 3, 2, "", ValueTextKind::none, analyzerResolutionList },
        { "an_tilt", "Analyzer Tilt", choice, 0, 4, 3, "", ValueTextKind::none, analyzerTiltList },
        { "db_range", "Display Range", choice, 0, 4, 4, "", ValueTextKind::none, displayRangeList },
        { "show_notes", "Show Notes", toggle, 0, 1, 0, "", ValueTextKind::none, nullptr },
    } };
    return specs;
}

namespace
{
float logFromNormalised (float start, float end, float normalised) { return start * std::pow (end / start, normalised); }

// States store plain values, and a float normalised value is coarser than a float plain value on
// a logarithmic scale: the nearest inverse can land a few ulps off. Of the normalised values
// around the accurate inverse, this picks one that maps back to exactly the same plain value when
// there is one, so a restored state holds what was saved and saves back to the same bytes.
float logToNormalised (float start, float end, float value)
{
    // Values from outside (a host, a state file, typed text) may lie beyond the range or not be
    // numbers at all; they map to the nearest end instead of to NaN.
    const float limited = value > start ? std::min (value, end) : start;
    // Worked out in double so that the search below starts as near as possible to the true
    // inverse. For 1000 in 10..30000 it is ln 100 / ln 3000, about 0.5752.
    const auto accurate = std::log (static_cast<double> (limited) / start) / std::log (static_cast<double> (end) / start);
    const float estimate = juce::jlimit (0.0f, 1.0f, static_cast<float> (accurate));

    // The first pass tests the estimate itself; each later pass moves one float further out on
    // both sides, up to 15 steps. Stepping towards 1 and 0 keeps the candidates inside the
    // normalised range. Without an exact match the estimate is returned.
    float below = estimate, above = estimate;
    for (int step = 0; step < 16; ++step)
    {
        if (logFromNormalised (start, end, above) == limited)
            return above;
        if (logFromNormalised (start, end, below) == limited)
            return below;
        above = std::nextafter (above, 1.0f);
        below = std::nextafter (below, 0.0f);
    }
    return estimate;
}
} // namespace

juce::NormalisableRange<float> logRange (float minimum, float maximum)
{
    // The last function replaces JUCE's own snapping and leaves the value untouched, so it does
    // not limit to the range either; logToNormalised does that during conversion.
    return juce::NormalisableRange<float> (minimum, maximum, logFromNormalised, logToNormalised,
                                           [] (float, float, float value) { return value; });
}

juce::String bandParameterId (int band, const juce::String& suffix)
{
    return "b" + juce::String (band) + "_" + suffix;
}

// Mirrors the order in which createParameterLayout adds parameters, without needing a processor.
// An index outside 0..382 gives an empty string.
juce::String parameterIdAt (int hostIndex)
{
    if (hostIndex < 0 || hostIndex >= kNumParameters)
        return {};

    // The first 360 indices are bands, 15 each: index 37 is band 37 / 15 = 2, row 37 % 15 = 7, so
    // "b2_chan". From 360 on, the remainder indexes the globals, so 373 is row 13, "mr_hi".
    const int bandBlock = kNumBands * kParametersPerBand;
    if (hostIndex < bandBlock)
        return bandParameterId (hostIndex / kParametersPerBand,
                                bandParameterSpecs()[static_cast<size_t> (hostIndex % kParametersPerBand)].id);

    return globalParameterSpecs()[static_cast<size_t> (hostIndex - bandBlock)].id;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // IDs count bands from 0 but names count from 1, so "b0_freq" is shown as "Band 1 Frequency".
    // All the bands go in before the globals, which parameterIdAt relies on.
    for (int band = 0; band < kNumBands; ++band)
        for (const auto& spec : bandParameterSpecs())
            layout.add (makeParameter (spec, bandParameterId (band, spec.id),
                                       "Band " + juce::String (band + 1) + " " + spec.name));

    for (const auto& spec : globalParameterSpecs())
        layout.add (makeParameter (spec, spec.id, spec.name));

    return layout;
}

// Function-local statics: built once on first use, thread-safe, shared by every instance.
const juce::StringArray& filterTypeNames()
{
    // In this and the lists below, the position of a name is the value the parameter stores, so
    // reordering changes what saved states mean. A longer list also needs the matching limit in
    // makeBandSettings, here 7, and the one in addBand.
    static const juce::StringArray names { "Bell",  "Low Shelf", "High Shelf", "Low Cut",
                                           "High Cut", "Notch", "Band Pass", "Tilt" };
    return names;
}

const juce::StringArray& channelModeNames()
{
    static const juce::StringArray names { "Stereo", "Left", "Right", "Mid", "Side" };
    return names;
}

const juce::StringArray& slopeNames()
{
    // The steps are uneven, so the index cannot be turned into dB per octave by a multiplication;
    // the table's default 3 is 24 dB/oct.
    static const juce::StringArray names { "6 dB/oct",  "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                           "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };
    return names;
}

const juce::StringArray& oversamplingNames()
{
    // The positions agree with OversamplerBank's factor indices, where index 0 has no filter stage
    // and every further index adds one doubling.
    static const juce::StringArray names { "Off", "2x", "4x" };
    return names;
}

const juce::StringArray& analyzerSpeedNames()
{
    static const juce::StringArray names { "Very Slow", "Slow", "Medium", "Fast", "Very Fast" };
    return names;
}

const juce::StringArray& analyzerResolutionNames()
{
    static const juce::StringArray names { "Low", "Medium", "High", "Maximum" };
    return names;
}

const juce::StringArray& analyzerTiltNames()
{
    static const juce::StringArray names { "0 dB/oct", "1.5 dB/oct", "3 dB/oct", "4.5 dB/oct", "6 dB/oct" };
    return names;
}

const juce::StringArray& displayRangeNames()
{
    // The last entry is a mode rather than a range, and it is the default (index 4).
    static const juce::StringArray names { "3 dB", "6 dB", "12 dB", "30 dB", "Auto" };
    return names;
}

const juce::StringArray& sidechainSourceNames()
{
    // Index 1 must remain the external source, as makeBandSettings reads any value above 0.5 as
    // external.
    static const juce::StringArray names { "Internal", "External" };
    return names;
}

// Checks the range first, so no ID is built for a band that does not exist. A band that is
// switched off still counts as used and keeps its slot.
bool isBandUsed (const juce::AudioProcessorValueTreeState& state, int band)
{
    return band >= 0 && band < kNumBands && rawValue (state, band, bandUsed) > 0.5f;
}

// Works on the array alone, without touching the tree, so a caller with cached values can use it
// too. Indices are limited and switches are compared with 0.5, while the continuous values are
// copied unchecked and rely on the parameters' own ranges.
BandSettings makeBandSettings (const float (&raw)[kParametersPerBand], bool solo) noexcept
{
    BandSettings settings;
    // Both switches must be on: an unused slot stays inactive even though its "on" defaults to 1.
    settings.active = raw[bandUsed] > 0.5f && raw[bandOn] > 0.5f;
    settings.type = static_cast<std::uint8_t> (roundedIndex (raw[bandType], 7));
    settings.frequency = raw[bandFreq];
    settings.gain = raw[bandGain];
    settings.q = raw[bandQ];
    settings.slope = roundedIndex (raw[bandSlope], 7);
    settings.channel = static_cast<std::uint8_t> (roundedIndex (raw[bandChan], 4));
    settings.solo = solo;
    settings.dynamic = raw[bandDyn] > 0.5f;
    settings.dynamicRange = raw[bandDynRange];
    settings.autoThreshold = raw[bandDynAuto] > 0.5f;
    settings.threshold = raw[bandDynThr];
    settings.attackMs = raw[bandDynAtk];
    settings.releaseMs = raw[bandDynRel];
    settings.externalSidechain = raw[bandDynSc] > 0.5f;
    return settings;
}

BandSettings readBandSettings (const juce::AudioProcessorValueTreeState& state, int band)
{
    if (band < 0 || band >= kNumBands)
        return {};

    float raw[kParametersPerBand];
    for (int k = 0; k < kParametersPerBand; ++k)
        raw[k] = rawValue (state, band, k);

    return makeBandSettings (raw, false);
}

int addBand (juce::AudioProcessorValueTreeState& state, int type, double frequency, double gain, double q)
{
    // Finds the lowest free slot, so gaps are filled first: with bands 0 and 2 used, the new band
    // becomes 1.
    int band = 0;
    while (band < kNumBands && isBandUsed (state, band))
        ++band;

    if (band == kNumBands)
        return -1;

    const auto parameter = [&] (int suffix) -> juce::RangedAudioParameter&
    {
        // Dereferenced without a check, so the state must have been built from
        // createParameterLayout, which creates each of these IDs.
        return *state.getParameter (bandParameterId (band, bandParameterSpecs()[static_cast<size_t> (suffix)].id));
    };

    // A freed slot keeps its old values, so everything the caller does not pass in is put back to
    // its default; otherwise a new band could inherit, say, the dynamics of an earlier one.
    for (int suffix : { bandOn, bandSlope, bandChan, bandDyn, bandDynRange, bandDynAuto, bandDynThr, bandDynAtk,
                        bandDynRel, bandDynSc })
        resetToDefault (parameter (suffix));

    // The type is limited here; the other three are limited by their ranges on conversion, so a
    // frequency of 40000 ends up at 30000.
    setPlainValue (parameter (bandType), static_cast<float> (juce::jlimit (0, 7, type)));
    setPlainValue (parameter (bandFreq), static_cast<float> (frequency));
    setPlainValue (parameter (bandGain), static_cast<float> (gain));
    setPlainValue (parameter (bandQ), static_cast<float> (q));

    // The slot becomes used last, after all its values are in place.
    setPlainValue (parameter (bandOn), 1.0f);
    // Until this change makeBandSettings reports the band as inactive, so a half-written shape is
    // not treated as an active band.
    setPlainValue (parameter (bandUsed), 1.0f);
    return band;
}

// Two processors get the same hash when their IDs and order agree. Names, ranges and defaults are
// not included, so changing those goes unnoticed here.
std::uint32_t parameterLayoutHash (const juce::AudioProcessor& processor)
{
    std::uint32_t hash = 2166136261u;
    // The XOR comes before the multiplication, which is what makes this the 1a variant; the
    // unsigned product wraps modulo 2^32 by design.
    const auto mix = [&hash] (std::uint8_t byte)
    {
        hash ^= byte;
        hash *= 16777619u;
    };

    for (const auto* parameter : processor.getParameters())
    {
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        {
            // Points into the parameter's own ID string, which stays alive throughout the loop,
            // and ends at the terminating zero.
            const auto utf8 = withId->paramID.toUTF8();
            for (const char* c = utf8.getAddress(); *c != 0; ++c)
                mix (static_cast<std::uint8_t> (*c));
        }
        // The separator keeps boundaries distinct, so "ab", "c" and "a", "bc" feed in different
        // bytes. A parameter without an ID still adds its separator and so shifts the result.
        mix (static_cast<std::uint8_t> ('|'));
    }
    return hash;
}
} // namespace kelto
