#pragma once

#include "FilePath.h"

#include <string>
#include <vector>

namespace zarvo::cli
{
/** Where an output goes, and the rules that keep every file safe:

    - a regular file (or a path that does not exist yet) is written to a temporary file beside it
      that is renamed into place only when complete, so a failure never leaves half an output;
      a link to a regular file is followed, so the link stays and its target is replaced;
    - a character device (/dev/null) or a FIFO is written directly, never replaced;
    - "-" is the standard output;
    - anything else (a folder, a block device, a socket) is refused. */
class OutputFile
{
public:
    explicit OutputFile (const std::string& path);

    /** Everything that can be known before writing: the kind of file, a folder that can take the
        file (or can be made), an existing file that may be written. False with one line. */
    bool check (std::string& error) const;

    /** Writes the whole content, creating missing folders. False with one line. */
    bool write (const std::vector<unsigned char>& bytes, std::string& error) const;

    const FilePath& path() const noexcept { return file; }
    bool isStandardOutput() const noexcept { return file.isStream(); }

private:
    enum class Kind
    {
        replaceable, //< a regular file or nothing yet: temporary file, then rename
        stream,      //< a character device or a FIFO: written directly
        refused
    };

    Kind kind (std::string& reason) const;
    std::string temporaryFor (const std::string& target) const;
    bool checkFolder (std::string& error) const;
    bool writeReplacing (const std::vector<unsigned char>& bytes, std::string& error) const;
    bool writeDirectly (const std::vector<unsigned char>& bytes, std::string& error) const;

    FilePath file;
};
} // namespace zarvo::cli
