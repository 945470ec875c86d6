#pragma once

#include <optional>
#include <string>

namespace kelto::platform
{
/** The value of an environment variable, or nothing when it is not set. */
std::optional<std::string> getEnvironmentVariable (const char* name);

/** True when the variable is set to exactly the given text. */
bool environmentEquals (const char* name, const char* text);
} // namespace kelto::platform
