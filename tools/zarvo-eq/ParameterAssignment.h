#pragma once

#include "plugin/KeltoProcessor.h"

#include <string>
#include <vector>

namespace zarvo::cli
{
/** One "--set ID=VALUE": a parameter and a plain value as the parameter shows it (Hz, dB, ms, %,
    a choice's index, 0 or 1 for a switch). */
struct ParameterAssignment
{
    std::string id;
    float value = 0.0f;
};

/** Checks every assignment against the parameter set of a processor: the ID must exist and the
    value must parse and lie inside the parameter's range. Returns false with a one-line error. */
bool parseAssignments (const std::vector<std::string>& texts, kelto::KeltoProcessor& processor,
                       std::vector<ParameterAssignment>& out, std::string& error);

/** Sets each parameter as a host would, notifying listeners. */
void applyAssignments (const std::vector<ParameterAssignment>& assignments, kelto::KeltoProcessor& processor);

/** One line for every band whose settings the assignments change while the band stays out of
    use (its "bN_used" switch off after everything is applied), naming the fix. */
std::vector<std::string> unusedBandWarnings (const std::vector<ParameterAssignment>& assignments,
                                             kelto::KeltoProcessor& processor);
} // namespace zarvo::cli
