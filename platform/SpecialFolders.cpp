#include "SpecialFolders.h"

#include "Environment.h"

#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace kelto::platform
{
namespace
{
std::string configFolder (const std::string& home)
{
    const auto configured = getEnvironmentVariable ("XDG_CONFIG_HOME");
    if (configured && !configured->empty() && configured->front() == '/')
        return *configured;
    return home + "/.config";
}

// user-dirs.dirs holds shell assignments such as XDG_DOCUMENTS_DIR="$HOME/Documents". Only an
// absolute path or one under $HOME is taken; anything else falls back to the default.
std::string documentsFromUserDirs (const std::string& home)
{
    std::ifstream file (configFolder (home) + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::string line;
    while (std::getline (file, line))
    {
        if (line.compare (0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;

        const auto value = line.substr (key.size(), line.size() - key.size() - 1);
        if (value.compare (0, 6, "$HOME/") == 0)
            return home + value.substr (5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}
} // namespace

std::string homeFolder()
{
    const auto home = getEnvironmentVariable ("HOME");
    if (home && !home->empty())
        return *home;

    if (const passwd* entry = getpwuid (getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;

    return {};
}

std::string documentsFolder()
{
    // An exported variable wins over the file: it is how a user points one run elsewhere.
    const auto exported = getEnvironmentVariable ("XDG_DOCUMENTS_DIR");
    if (exported && !exported->empty() && exported->front() == '/')
        return *exported;

    const auto home = homeFolder();
    if (home.empty())
        return {};

    const auto configured = documentsFromUserDirs (home);
    return configured.empty() ? home + "/Documents" : configured;
}
} // namespace kelto::platform
