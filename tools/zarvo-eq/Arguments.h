#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarvo::cli
{
/** A subcommand's words after the subcommand name, taken apart as the command reads them. Every
    reader returns false and fills error() with one line naming the problem. */
class Arguments
{
public:
    explicit Arguments (std::vector<std::string> words);

    bool wantsHelp() const;

    /** Takes "--name VALUE" (all occurrences when repeated is true) out of the list. */
    bool takeOption (const std::string& name, std::vector<std::string>& values, bool repeated);
    bool takeOption (const std::string& name, std::optional<std::string>& value);
    bool takeFlag (const std::string& name);

    /** What is left must be exactly between minimum and maximum positional words. */
    bool takePositionals (std::vector<std::string>& out, size_t minimum, size_t maximum);

    const std::string& error() const { return lastError; }
    bool fail (const std::string& message);

private:
    std::vector<std::string> words;
    std::string lastError;
};

/** A whole decimal number in [minimum, maximum]; false on anything else. */
bool parseInteger (const std::string& text, long long minimum, long long maximum, long long& out);

/** A finite decimal number with nothing after it; false on anything else. */
bool parseNumber (const std::string& text, double& out);

/** "WIDTHxHEIGHT", each a whole number in [minimum, maximum]; false on anything else. */
bool parseSize (const std::string& text, int minimum, int maximum, int& width, int& height);
} // namespace zarvo::cli
