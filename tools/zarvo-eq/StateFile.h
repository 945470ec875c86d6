#pragma once

#include "OutputFile.h"
#include "plugin/KeltoProcessor.h"

#include <string>

namespace zarvo::cli
{
/** Restores a host state blob from a file or the standard input ("-"). False with a one-line
    error when it cannot be read or the processor does not take it (its parameters are then
    unchanged). */
bool restoreStateFile (kelto::KeltoProcessor& processor, const std::string& path, std::string& error);

/** Writes the processor's host state blob by the output's rules. */
bool saveStateFile (kelto::KeltoProcessor& processor, const OutputFile& file, std::string& error);
} // namespace zarvo::cli
