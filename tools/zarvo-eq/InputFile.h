#pragma once

#include "FilePath.h"

#include <string>
#include <vector>

namespace zarvo::cli
{
/** Reads a whole input, a file or the standard input ("-"), into memory: a pipe can be read only
    once, and every decoder can then seek in it. Waiting for a slow writer stops when the command
    is interrupted. */
class InputFile
{
public:
    /** what names the file in messages ("cannot read state file x: no such file"); it may be
        empty. */
    explicit InputFile (const std::string& path, const std::string& what = {});

    /** False with one line naming the problem (missing, unreadable, a folder, a terminal). */
    bool read (std::vector<unsigned char>& bytes, std::string& error) const;

    const FilePath& path() const noexcept { return file; }

private:
    bool readFrom (int descriptor, std::vector<unsigned char>& bytes, std::string& error) const;

    FilePath file;
    std::string described; // "state file x", or the path alone
};
} // namespace zarvo::cli
