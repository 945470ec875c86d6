/*
 * Turns "ID=VALUE" texts into checked assignments, applies them to a processor and warns about
 * those without effect. parseAssignments only reads the processor, so a bad text is found before
 * any parameter has changed. applyAssignments then sets the values, and unusedBandWarnings must
 * come after it, because it reads each band's switch as the processor holds it at that moment.
 */
#include "ParameterAssignment.h"

#include "Arguments.h"

#include <map>

namespace zarvo::cli
{
namespace
{
bool isWholeNumber (double value) { return value == std::floor (value); }

// Both ends of the range are allowed. A switch rejects 1.5 as not whole, while 2 passes that test
// and fails the range 0 .. 1.
bool checkValue (const juce::RangedAudioParameter& parameter, const std::string& id, double value,
                 std::string& error)
{
    const auto& range = parameter.getNormalisableRange();
    const bool isDiscrete = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr
                            || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;

    if (isDiscrete && !isWholeNumber (value))
    {
        error = id + " takes a whole number, not " + juce::String (value).toStdString();
        return false;
    }

    if (value < range.start || value > range.end)
    {
        error = id + "=" + juce::String (value).toStdString() + " is outside " + juce::String (range.start).toStdString()
                + " .. " + juce::String (range.end).toStdString();
        return false;
    }
    return true;
}
} // namespace

// Stops at the first bad text; out then still holds the assignments before it, so a caller should
// use out only on true.
bool parseAssignments (const std::vector<std::string>& texts, kelto::KeltoProcessor& processor,
                       std::vector<ParameterAssignment>& out, std::string& error)
{
    for (const auto& text : texts)
    {
        // The first equals sign splits the text, so any later one belongs to the value. A text
        // that starts with one has no ID and is refused.
        const auto equals = text.find ('=');
        if (equals == std::string::npos || equals == 0)
        {
            error = "--set expects ID=VALUE, got \"" + text + "\"";
            return false;
        }

        const auto id = text.substr (0, equals);
        const auto valueText = text.substr (equals + 1);
        auto* parameter = processor.getParameterTree().getParameter (id);
        if (parameter == nullptr)
        {
            error = "unknown parameter ID \"" + id + "\" (zarvo-eq params lists them)";
            return false;
        }

        double value = 0.0;
        if (!parseNumber (valueText, value))
        {
            error = "value \"" + valueText + "\" for " + id + " is not a number";
            return false;
        }

        if (!checkValue (*parameter, id, value, error))
            return false;

        out.push_back ({ id, static_cast<float> (value) });
    }
    return true;
}

std::vector<std::string> unusedBandWarnings (const std::vector<ParameterAssignment>& assignments,
                                             kelto::KeltoProcessor& processor)
{
    // Band parameters are "b" + band index + "_" + setting; "_used" switches the band on.
    std::map<int, std::vector<std::string>> settingsByBand;
    for (const auto& assignment : assignments)
    {
        const auto underscore = assignment.id.find ('_');
        long long band = 0;
        // For an ID starting "b12_" the underscore is at 3, so the two characters from position 1,
        // "12", are parsed as the band. IDs of another shape are no band settings and are skipped.
        if (assignment.id[0] != 'b' || underscore == std::string::npos
            || !parseInteger (assignment.id.substr (1, underscore - 1), 0, 1000, band))
            continue;
        // The entry is created even when only "_used" is assigned, which is why the loop below can
        // meet a band with an empty list.
        auto& ids = settingsByBand[static_cast<int> (band)];
        // A setting assigned twice is named once in the warning.
        if (assignment.id.substr (underscore) != "_used" && std::find (ids.begin(), ids.end(), assignment.id) == ids.end())
            ids.push_back (assignment.id);
    }

    std::vector<std::string> warnings;
    for (const auto& [band, ids] : settingsByBand)
    {
        if (ids.empty())
            continue;
        const auto usedId = "b" + std::to_string (band) + "_used";
        const auto* used = processor.getParameterTree().getRawParameterValue (usedId);
        // A band without a switch gets no warning. The switch is stored as a float, and 0.5 or
        // more counts as on.
        if (used == nullptr || used->load() >= 0.5f)
            continue;

        std::string list;
        for (const auto& id : ids)
            list += (list.empty() ? "" : ", ") + id;
        warnings.push_back (list + (ids.size() == 1 ? " changes" : " change") + " nothing while band "
                            + std::to_string (band) + " is not in use: add --set " + usedId + "=1");
    }
    return warnings;
}

// Values are plain, while the host interface takes 0 to 1, hence the conversion. Assignments run
// in the given order, so the last one for a repeated ID wins.
void applyAssignments (const std::vector<ParameterAssignment>& assignments, kelto::KeltoProcessor& processor)
{
    for (const auto& assignment : assignments)
        if (auto* parameter = processor.getParameterTree().getParameter (assignment.id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (assignment.value));
}
} // namespace zarvo::cli
