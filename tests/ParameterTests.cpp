// The parameter set as hosts and the session link see it: host order, IDs, names, types, ranges,
// defaults, labels, value texts and parsing, the band pool, and the layout fingerprint.
#include "plugin/KeltoProcessor.h"
#include "plugin/ValueText.h"

#include <gtest/gtest.h>

using namespace kelto;

namespace
{
// Takes the host index, not an ID, so the table below checks the order hosts see. The cast has to
// succeed for that index, since its result is dereferenced at once.
juce::RangedAudioParameter& parameterAt (KeltoProcessor& processor, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

// Expected values in plain units, not the 0 to 1 that hosts use. For a choice they are list
// indices, so a maximum of 7 means eight entries and a default of 3 means the fourth.
struct ParameterRow
{
    int index;
    const char* id;
    const char* name;
    const char* type; // "switch", "choice", "float"
    float minimum, maximum, defaultValue;
    const char* label;
    const char* defaultText;
};

// Tests for the two special classes first and calls the rest "float", so a parameter of some other
// class would also come back as "float".
const char* typeOf (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "switch";
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return "choice";
    return "float";
}
} // namespace

TEST (ParameterSet, HostOrderIdsNamesRangesDefaultsAndTexts)
{
    // Each band takes 15 consecutive indices. Band 1 is listed in full, then only the start of
    // Band 2 at 15 and the end of Band 24 at 24 * 15 - 1 = 359. The global parameters run from 360
    // to 382.
    const ParameterRow rows[] = {
        { 0, "b0_used", "Band 1 Used", "switch", 0, 1, 0, "", "Off" },
        { 1, "b0_on", "Band 1 On", "switch", 0, 1, 1, "", "On" },
        { 2, "b0_type", "Band 1 Type", "choice", 0, 7, 0, "", "Bell" },
        { 3, "b0_freq", "Band 1 Frequency", "float", 10, 30000, 1000, "Hz", "1.00 kHz" },
        { 4, "b0_gain", "Band 1 Gain", "float", -30, 30, 0, "dB", "0.0 dB" },
        { 5, "b0_q", "Band 1 Q", "float", 0.025f, 40, 1, "", "1.00" },
        { 6, "b0_slope", "Band 1 Slope", "choice", 0, 7, 3, "", "24 dB/oct" },
        { 7, "b0_chan", "Band 1 Channel", "choice", 0, 4, 0, "", "Stereo" },
        { 8, "b0_dyn", "Band 1 Dynamic", "switch", 0, 1, 0, "", "Off" },
        { 9, "b0_dynrange", "Band 1 Dynamic Range", "float", -30, 30, 0, "dB", "0.0 dB" },
        { 10, "b0_dynauto", "Band 1 Auto Threshold", "switch", 0, 1, 1, "", "On" },
        { 11, "b0_dynthr", "Band 1 Threshold", "float", -60, 0, -30, "dB", "-30.0 dB" },
        { 12, "b0_dynatk", "Band 1 Attack", "float", 0.1f, 500, 10, "ms", "10.0 ms" },
        { 13, "b0_dynrel", "Band 1 Release", "float", 1, 2000, 120, "ms", "120 ms" },
        { 14, "b0_dynsc", "Band 1 Sidechain", "choice", 0, 1, 0, "", "Internal" },
        { 15, "b1_used", "Band 2 Used", "switch", 0, 1, 0, "", "Off" },
        { 359, "b23_dynsc", "Band 24 Sidechain", "choice", 0, 1, 0, "", "Internal" },
        { 360, "out_gain", "Output Gain", "float", -30, 30, 0, "dB", "0.0 dB" },
        { 361, "gain_scale", "Gain Scale", "float", 0, 200, 100, "%", "100 %" },
        { 362, "auto_gain", "Auto Gain", "switch", 0, 1, 0, "", "Off" },
        { 363, "phase_inv", "Phase Invert", "switch", 0, 1, 0, "", "Off" },
        { 364, "bypass", "Bypass", "switch", 0, 1, 0, "", "Off" },
        { 365, "delta", "Delta Listen", "switch", 0, 1, 0, "", "Off" },
        { 366, "oversample", "Oversampling", "choice", 0, 2, 0, "", "Off" },
        { 367, "mr_on", "Make Room", "switch", 0, 1, 0, "", "Off" },
        { 368, "mr_depth", "Make Room Depth", "float", 0, 24, 8, "dB", "8.0 dB" },
        { 369, "mr_sense", "Make Room Sensitivity", "float", -12, 12, 0, "dB", "0.0 dB" },
        { 370, "mr_attack", "Make Room Attack", "float", 0.5f, 200, 8, "ms", "8.00 ms" },
        { 371, "mr_release", "Make Room Release", "float", 20, 2000, 180, "ms", "180 ms" },
        { 372, "mr_lo", "Make Room Low", "float", 20, 20000, 80, "Hz", "80.0 Hz" },
        { 373, "mr_hi", "Make Room High", "float", 20, 20000, 12000, "Hz", "12.0 kHz" },
        { 374, "an_pre", "Analyzer Pre", "switch", 0, 1, 1, "", "On" },
        { 375, "an_post", "Analyzer Post", "switch", 0, 1, 1, "", "On" },
        { 376, "an_sc", "Analyzer Sidechain", "switch", 0, 1, 0, "", "Off" },
        { 377, "an_freeze", "Analyzer Freeze", "switch", 0, 1, 0, "", "Off" },
        { 378, "an_speed", "Analyzer Speed", "choice", 0, 4, 2, "", "Medium" },
        { 379, "an_res", "Analyzer Resolution", "choice", 0, 3, 2, "", "High" },
        { 380, "an_tilt", "Analyzer Tilt", "choice", 0, 4, 3, "", "4.5 dB/oct" },
        { 381, "db_range", "Display Range", "choice", 0, 4, 4, "", "Auto" },
        { 382, "show_notes", "Show Notes", "switch", 0, 1, 0, "", "Off" },
    };

    KeltoProcessor processor;
    // 24 bands of 15 plus 23 globals make 383. This is an assert because the loop below indexes up
    // to 382 and cannot go on with a shorter list.
    ASSERT_EQ (processor.getParameters().size(), 383);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& parameter = parameterAt (processor, row.index);
        const auto& range = parameter.getNormalisableRange();
        EXPECT_EQ (parameter.paramID, row.id);
        EXPECT_EQ (parameter.getName (100), row.name);
        EXPECT_STREQ (typeOf (parameter), row.type);
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        if (std::string (row.type) == "float")
        {
            EXPECT_EQ (range.interval, 0.0f);
        }
        // The default comes back normalised, so it goes through the range and picks up float
        // rounding. The tolerance grows with the value: 0.001 at 0, but about 1 for the 1000 Hz
        // default.
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue, 1.0e-3f * (1.0f + std::abs (row.defaultValue)));
        EXPECT_EQ (parameter.getLabel(), row.label);
        EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), 100), row.defaultText);
        EXPECT_EQ (parameter.getVersionHint(), 1);
        EXPECT_TRUE (parameter.isAutomatable());
        // The session link addresses parameters by index, so this lookup must follow the same
        // order as the host list.
        EXPECT_EQ (parameterIdAt (row.index), row.id);
    }
}

TEST (ParameterSet, LogarithmicRangesMoveGeometrically)
{
    const auto range = logRange (10.0f, 30000.0f);
    // Halfway along the control lies the geometric mean, sqrt (10 * 30000) = about 547.7 Hz, where
    // a linear range would give 15005 Hz.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), std::sqrt (10.0f * 30000.0f), 0.05f);
    // 1000 Hz is 100 times the start of a range that spans a factor of 3000, so it sits at log
    // (100) / log (3000) = about 0.575.
    EXPECT_NEAR (range.convertTo0to1 (1000.0f), std::log (100.0f) / std::log (3000.0f), 1.0e-6f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (1234.567f), 1234.567f);

    KeltoProcessor processor;
    auto& q = *processor.getParameterTree().getParameter ("b5_q");
    EXPECT_NEAR (q.convertFrom0to1 (0.5f), std::sqrt (0.025f * 40.0f), 1.0e-4f);
}

TEST (ValueText, FormatsAtTheBorders)
{
    struct Case
    {
        juce::String (*format) (float);
        float value;
        const char* expected;
    };
    // The unit is picked before rounding, so 999.6 stays in hertz as "1000 Hz" and 1000.0 turns to
    // kilohertz. The sign is picked after rounding, so 0.04 and -0.04 both read "0.0 dB". Halves
    // differ by unit: 100.5 Hz goes down to 100 and 101.5 Hz up to 102, each to the even
    // neighbour, while 50.5 % goes up to 51.
    const Case cases[] = {
        { valueText::frequency, 99.9f, "99.9 Hz" },     { valueText::frequency, 100.0f, "100 Hz" },
        { valueText::frequency, 999.6f, "1000 Hz" },    { valueText::frequency, 1000.0f, "1.00 kHz" },
        { valueText::frequency, 10000.0f, "10.0 kHz" }, { valueText::frequency, 120.0f, "120 Hz" },
        { valueText::frequency, 38.0f, "38.0 Hz" },     { valueText::frequency, 12000.0f, "12.0 kHz" },
        { valueText::frequency, 100.5f, "100 Hz" },     { valueText::frequency, 101.5f, "102 Hz" },
        { valueText::signedDecibels, 0.04f, "0.0 dB" }, { valueText::signedDecibels, 0.2f, "+0.2 dB" },
        { valueText::signedDecibels, -0.04f, "0.0 dB" }, { valueText::signedDecibels, 3.0f, "+3.0 dB" },
        { valueText::signedDecibels, -3.5f, "-3.5 dB" }, { valueText::plainDecibels, -30.0f, "-30.0 dB" },
        { valueText::plainDecibels, 8.0f, "8.0 dB" },   { valueText::plainDecibels, -0.04f, "0.0 dB" },
        { valueText::q, 0.7071f, "0.707" },
        { valueText::q, 2.6f, "2.60" },                 { valueText::q, 10.0f, "10.0" },
        { valueText::q, 12.0f, "12.0" },                { valueText::time, 1500.0f, "1.50 s" },
        { valueText::time, 120.0f, "120 ms" },          { valueText::time, 10.0f, "10.0 ms" },
        { valueText::time, 0.5f, "0.50 ms" },           { valueText::percent, 100.0f, "100 %" },
        { valueText::percent, 50.5f, "51 %" },          { valueText::percent, 0.4f, "0 %" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.expected) << c.value;
}

TEST (ValueText, ParsesTypedTextThroughTheParameters)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };
    // A suffix can change the scale: "1.50 s" gives 1500 in a parameter held in milliseconds,
    // while "0.5 ms" stays 0.5, so the s in "ms" must not count as seconds. Values past a limit
    // land on it, as a gain of 99 does on 30.
    const Case cases[] = {
        { "b0_freq", "1.2k", 1200.0f },    // lower-case k anywhere means kilohertz
        { "b0_freq", "2.5 kHz", 2500.0f },
        { "b0_freq", "1.2K", 10.0f },      // 1.2, limited by the range
        { "b0_freq", "-40", 40.0f },       // minus signs are dropped for frequencies
        { "mr_lo", "250 Hz", 250.0f },
        { "b0_gain", "-3.5 dB", -3.5f },
        { "b0_gain", "+6", 6.0f },
        { "b0_gain", "99", 30.0f },
        { "gain_scale", "50 %", 50.0f },
        { "b0_dynatk", "0.5 ms", 0.5f },
        { "mr_sense", "-12", -12.0f },
        { "b0_dynrel", "1.50 s", 1500.0f }, // times read back as they are shown
        { "b0_dynrel", "1500", 1500.0f },
        { "mr_release", " 2 s ", 2000.0f },
        { "mr_attack", "8.00 ms", 8.0f },
    };

    KeltoProcessor processor;
    for (const auto& c : cases)
    {
        auto& parameter = *processor.getParameterTree().getParameter (c.id);
        const float normalised = parameter.getValueForText (c.typed);
        EXPECT_NEAR (parameter.convertFrom0to1 (normalised), c.expected, 1.0e-3f * (1.0f + std::abs (c.expected)))
            << c.id << " \"" << c.typed << "\"";
    }
}

TEST (ParameterSet, ChoiceListsAreSharedAndComplete)
{
    EXPECT_EQ (filterTypeNames().size(), 8);
    EXPECT_EQ (filterTypeNames()[7], "Tilt");
    EXPECT_EQ (slopeNames().joinIntoString (","),
               "6 dB/oct,12 dB/oct,18 dB/oct,24 dB/oct,36 dB/oct,48 dB/oct,72 dB/oct,96 dB/oct");
    EXPECT_EQ (channelModeNames().joinIntoString (","), "Stereo,Left,Right,Mid,Side");
    EXPECT_EQ (&filterTypeNames(), &filterTypeNames());
}

// The link refuses parameter values from a build whose layout differs; this value must only
// change when the parameter set does.
TEST (ParameterSet, LayoutHashIsStable)
{
    KeltoProcessor first, second;
    EXPECT_EQ (first.getLayoutHash(), second.getLayoutHash());
    EXPECT_EQ (first.getLayoutHash(), parameterLayoutHash (first));
    // The checks above compare values from one build, which would all move together. The literal
    // pins the hash across builds.
    EXPECT_EQ (first.getLayoutHash(), 4255491293u);
}

class BandPool : public testing::Test
{
protected:
    KeltoProcessor processor;

    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // Takes a zero-based band and a plain value, so band 4 is the one hosts show as Band 5. It
    // writes a single parameter and bypasses addBand, which lets a test leave values in an unused
    // slot.
    void setRaw (int band, const char* suffix, float plain)
    {
        auto* parameter = processor.getParameterTree().getParameter (bandParameterId (band, suffix));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
};

TEST_F (BandPool, AddsIntoTheFirstFreeSlotWithItsValues)
{
    // Leaves settings in slot 0 without marking it used, so addBand still picks that slot and has
    // something to reset.
    setRaw (0, "dyn", 1.0f);
    setRaw (0, "dynthr", -12.0f);

    EXPECT_EQ (processor.addBand (2, 8000.0, 4.5, 0.7), 0);
    const auto band = processor.bandSettings (0);
    EXPECT_TRUE (band.active);
    EXPECT_EQ (band.type, 2);
    EXPECT_NEAR (band.frequency, 8000.0, 0.05);
    EXPECT_NEAR (band.gain, 4.5, 1.0e-4);
    EXPECT_NEAR (band.q, 0.7, 1.0e-5);
    // Values a previous band left behind are reset.
    EXPECT_FALSE (band.dynamic);
    EXPECT_DOUBLE_EQ (band.threshold, -30.0);
    EXPECT_EQ (band.slope, 3);

    EXPECT_EQ (processor.addBand (0, 100.0, 0.0, 1.0), 1);
}

TEST_F (BandPool, FullPoolRefusesAndChangesNothing)
{
    // A wrong index stops the test, since the refusal below means something only when all 24 slots
    // are taken.
    for (int b = 0; b < kNumBands; ++b)
        ASSERT_EQ (processor.addBand (0, 1000.0, 1.0, 1.0), b);

    const auto before = allValues();
    // These settings differ from those already in the pool, so a write into an occupied slot would
    // show up in the comparison.
    EXPECT_EQ (processor.addBand (1, 200.0, 3.0, 2.0), -1);
    EXPECT_EQ (allValues(), before);
}

TEST_F (BandPool, RemovedSlotIsReusedFirst)
{
    // Slots 0 to 5 are taken, so 6 would be next. Once 3 is removed, the add at the end must fill
    // that hole instead.
    for (int b = 0; b < 6; ++b)
        processor.addBand (0, 1000.0, 0.0, 1.0);

    // Selected and soloed first, so that removal has something to clear. A solo flag left behind
    // would carry over to the next band placed in slot 3.
    processor.setSelectedBand (3);
    processor.setSoloFlag (3, true);
    processor.removeBand (3);
    EXPECT_FALSE (isBandUsed (processor.getParameterTree(), 3));
    EXPECT_FALSE (processor.getSoloFlag (3));
    EXPECT_EQ (processor.getSelectedBand(), -1);
    EXPECT_EQ (processor.addBand (0, 500.0, 0.0, 1.0), 3);
}

TEST_F (BandPool, ActiveNeedsBothUsedAndOn)
{
    struct Case
    {
        float used, on;
        bool active;
    };
    // Both switches are written for each case, so the cases do not depend on their order. The free
    // function and the processor's own method are checked side by side because they must agree.
    for (const auto& c : { Case { 1, 0, false }, Case { 0, 1, false }, Case { 0, 0, false }, Case { 1, 1, true } })
    {
        setRaw (4, "used", c.used);
        setRaw (4, "on", c.on);
        EXPECT_EQ (readBandSettings (processor.getParameterTree(), 4).active, c.active);
        EXPECT_EQ (processor.bandSettings (4).active, c.active);
    }
}

TEST_F (BandPool, OutOfRangeBandsAreIgnored)
{
    // Valid bands are 0 to 23, so -1 and 24 are the nearest values outside at either end.
    EXPECT_FALSE (isBandUsed (processor.getParameterTree(), -1));
    EXPECT_FALSE (isBandUsed (processor.getParameterTree(), 24));
    processor.removeBand (24);
    processor.removeBand (-1);
    // There is no error result here: an index past the pool yields default settings.
    EXPECT_EQ (processor.bandSettings (99), BandSettings {});
    processor.setSoloFlag (30, true);
    EXPECT_FALSE (processor.getSoloFlag (30));
}
