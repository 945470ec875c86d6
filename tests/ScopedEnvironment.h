/*
 * Swaps a process-wide environment variable through one path for both setting and restoring, where
 * an empty optional means unset.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zarvo::test
{
/** Sets an environment variable for the scope and restores the old value after. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variable, const std::optional<std::string>& value) : name (variable)
    {
        // Copied before apply(), since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv (variable))
            previous = old;
        apply (value);
    }
    ~ScopedEnvironment() { apply (previous); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void apply (const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    // Not copied: the string must outlive this object, as the destructor uses it again.
    const char* name;
    std::optional<std::string> previous;
};
} // namespace zarvo::test
