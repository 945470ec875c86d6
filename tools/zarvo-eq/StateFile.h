#pragma once

#include "plugin/KeltoProcessor.h"

#include <string>

namespace zarvo::cli
{
/** Restores a host state blob from a file. False with a one-line error when the file cannot be
    read or the processor does not take it (its parameters are then unchanged). */
bool restoreStateFile (kelto::KeltoProcessor& processor, const std::string& path, std::string& error);

/** Writes the processor's host state blob, replacing the file only when the write is complete. */
bool saveStateFile (kelto::KeltoProcessor& processor, const std::string& path, std::string& error);
} // namespace zarvo::cli
