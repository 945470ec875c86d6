#pragma once

#include <string>

#include <sys/types.h>

namespace zarvo::cli
{
/** A file argument as the user gave it: a path (relative to the working folder) or "-" for the
    standard input or output. */
class FilePath
{
public:
    enum class Direction
    {
        in,
        out
    };

    FilePath (std::string path, Direction direction);

    bool isStream() const noexcept { return text == "-"; }
    const std::string& path() const noexcept { return text; }

    /** What messages call it: the path as given, or "standard input" / "standard output". */
    std::string shown() const;

    /** The file behind the path, for telling whether two arguments name the same file. */
    struct Identity
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::string resolvedName; // of a file that does not exist yet

        bool operator== (const Identity& other) const;
    };

    Identity identity() const;

    /** The nearest existing path on the way to the file's folder (normally a folder; "." or "/"
        at the most), and the folders missing below it ("" when the file's folder exists, else
        ending in "/"). */
    std::string nearestExisting (std::string& missingBelow) const;

    /** The folder the file is in, as given ("." for a bare name). */
    std::string folder() const;

    /** The last component of the path. */
    std::string fileName() const;

private:
    std::string text;
    Direction direction;
};
/** A system error as the command's messages give it: "no such file", "permission denied", "it is
    a folder", ... */
std::string describeFileError (int error);
} // namespace zarvo::cli
