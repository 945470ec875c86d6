/*
 * Reads environment variables, keeping unset distinct from empty.
 */
#include "Environment.h"

#include <cstdlib>

namespace kelto::platform
{
std::optional<std::string> getEnvironmentVariable (const char* name)
{
    // Copied at once, since a later setenv may invalidate the text getenv points to.
    if (const char* value = std::getenv (name))
        return std::string (value);

    return std::nullopt;
}

bool environmentEquals (const char* name, const char* text)
{
    const auto value = getEnvironmentVariable (name);
    return value.has_value() && *value == text;
}
} // namespace kelto::platform
