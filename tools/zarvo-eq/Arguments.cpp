/*
 * Takes a command line apart by removal: options and flags are cut out of the word list wherever
 * they stand, and the positional words are what is left. The positionals must therefore be taken
 * last, when a remaining word that starts with two dashes can only be an unknown option. The free
 * parsers turn single words into numbers and write their results only on success.
 */
#include "Arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zarvo::cli
{
Arguments::Arguments (std::vector<std::string> w) : words (std::move (w)) {}

bool Arguments::wantsHelp() const
{
    // Only looks and removes nothing, so it has to be asked before takePositionals, which would
    // refuse --help as an unknown option.
    for (const auto& word : words)
        if (word == "--help" || word == "-h")
            return true;
    return false;
}

bool Arguments::fail (const std::string& message)
{
    lastError = message;
    return false;
}

bool Arguments::takeOption (const std::string& name, std::vector<std::string>& values, bool repeated)
{
    // The index stays put after a removal because the next word moves into its place: from {a,
    // --x, 1, b}, taking --x leaves {a, b} with i at b.
    for (size_t i = 0; i < words.size();)
    {
        if (words[i] != name)
        {
            ++i;
            continue;
        }

        if (i + 1 >= words.size())
            return fail (name + " needs a value");

        if (!repeated && !values.empty())
            return fail (name + " given more than once");

        // The value is taken whatever it looks like, so a negative number such as -3 works.
        values.push_back (words[i + 1]);
        words.erase (words.begin() + static_cast<long> (i), words.begin() + static_cast<long> (i) + 2);
    }
    return true;
}

bool Arguments::takeOption (const std::string& name, std::optional<std::string>& value)
{
    std::vector<std::string> values;
    if (!takeOption (name, values, false))
        return false;

    // An absent option leaves value as it was, so a default set by the caller survives.
    if (!values.empty())
        value = values.front();
    return true;
}

// Removes every repetition. False means only that the flag is absent, and error() is not touched.
bool Arguments::takeFlag (const std::string& name)
{
    bool found = false;
    for (size_t i = 0; i < words.size();)
    {
        if (words[i] == name)
        {
            found = true;
            words.erase (words.begin() + static_cast<long> (i));
        }
        else
        {
            ++i;
        }
    }
    return found;
}

bool Arguments::takePositionals (std::vector<std::string>& out, size_t minimum, size_t maximum)
{
    // Words with a single dash, such as - or -3, pass as positionals.
    for (const auto& word : words)
        if (word.size() > 1 && word[0] == '-' && word[1] == '-')
            return fail ("unknown option " + word);

    if (words.size() < minimum)
        return fail ("missing argument (see --help)");
    if (words.size() > maximum)
        return fail ("unexpected argument " + words[maximum]);

    out = words;
    words.clear();
    return true;
}

bool parseInteger (const std::string& text, long long minimum, long long maximum, long long& out)
{
    if (text.empty())
        return false;

    char* end = nullptr;
    // strtoll reports overflow only through errno, which it never clears itself.
    errno = 0;
    const long long value = std::strtoll (text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || value < minimum || value > maximum)
        return false;

    out = value;
    return true;
}

bool parseNumber (const std::string& text, double& out)
{
    if (text.empty())
        return false;

    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (text.c_str(), &end);
    // strtod also accepts inf and nan, which isfinite turns away.
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite (value))
        return false;

    out = value;
    return true;
}

bool parseSize (const std::string& text, int minimum, int maximum, int& width, int& height)
{
    // For 1280x720 the split is at 4. A second x ends up in the height, where parseInteger refuses
    // it.
    const auto at = text.find ('x');
    long long w = 0, h = 0;
    if (at == std::string::npos || !parseInteger (text.substr (0, at), minimum, maximum, w)
        || !parseInteger (text.substr (at + 1), minimum, maximum, h))
        return false;

    width = static_cast<int> (w);
    height = static_cast<int> (h);
    return true;
}
} // namespace zarvo::cli
