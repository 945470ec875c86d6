/*
 * Splits a file argument into folder and name and gives it an identity to compare with another
 * argument's. An existing file is identified by what stat reports, one still to be created by the
 * resolved path of its nearest existing folder plus the part that is missing. Only identity and
 * nearestExisting consult the file system, so their answers hold for the moment of the call.
 */
#include "FilePath.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace zarvo::cli
{
namespace
{
// Empty when realpath fails.
std::string resolved (const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath (path.c_str(), buffer) != nullptr ? std::string (buffer) : std::string();
}

bool exists (const std::string& path)
{
    struct stat info
    {
    };
    return ::stat (path.c_str(), &info) == 0;
}
} // namespace

FilePath::FilePath (std::string path, Direction d) : text (std::move (path)), direction (d) {}

std::string FilePath::shown() const
{
    if (isStream())
        return direction == Direction::in ? "standard input" : "standard output";
    return text;
}

bool FilePath::Identity::operator== (const Identity& other) const
{
    if (exists != other.exists)
        return false;
    return exists ? device == other.device && inode == other.inode : resolvedName == other.resolvedName;
}

FilePath::Identity FilePath::identity() const
{
    Identity id;
    struct stat info
    {
    };
    // Asking the descriptor follows a redirection: with output sent to a.wav, "-" and a.wav give
    // the same device and inode.
    const bool found = isStream()
                           ? ::fstat (direction == Direction::in ? STDIN_FILENO : STDOUT_FILENO, &info) == 0
                           : ::stat (text.c_str(), &info) == 0;
    if (found)
    {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }

    std::string missingBelow;
    const auto base = nearestExisting (missingBelow);
    id.resolvedName = resolved (base) + "/" + missingBelow + fileName();
    return id;
}

std::string FilePath::folder() const
{
    const auto slash = text.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at the start is the root itself; cutting there would leave an empty folder for
    // /x.wav.
    return slash == 0 ? "/" : text.substr (0, slash);
}

std::string FilePath::fileName() const
{
    const auto slash = text.find_last_of ('/');
    return slash == std::string::npos ? text : text.substr (slash + 1);
}

std::string FilePath::nearestExisting (std::string& missingBelow) const
{
    missingBelow.clear();
    auto folderPath = folder();
    while (!exists (folderPath))
    {
        const auto slash = folderPath.find_last_of ('/');
        const auto part = slash == std::string::npos ? folderPath : folderPath.substr (slash + 1);
        // Doubled slashes and "." name no folder of their own; dropping them lets a//b and a/b
        // compare equal.
        if (!part.empty() && part != ".")
            missingBelow = part + "/" + missingBelow;
        if (slash == std::string::npos)
            return ".";
        if (slash == 0)
            return "/";
        folderPath = folderPath.substr (0, slash);
    }
    return folderPath;
}
std::string describeFileError (int error)
{
    switch (error)
    {
    case ENOENT:
        return "no such file";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "it is a folder";
    case EROFS:
        return "read-only file system";
    case ENOSPC:
        return "no space left on the device";
    case EPIPE:
        return "the reader closed it";
    default:
        break;
    }

    std::string text = std::strerror (error);
    if (!text.empty())
        text[0] = static_cast<char> (std::tolower (static_cast<unsigned char> (text[0])));
    return text;
}
} // namespace zarvo::cli
