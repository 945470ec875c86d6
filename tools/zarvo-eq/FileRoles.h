#pragma once

#include <string>
#include <vector>

namespace zarvo::cli
{
/** The files a command reads and writes, each with the role it plays ("the input", "the saved
    state"), checked before anything is read or rendered: no output may be one of the inputs or
    another output.

    Files are compared by identity, not by spelling: an existing file by its device and inode
    after resolving links (so ./a.wav, a symbolic link to it and a hard link all are a.wav), a file
    that does not exist yet by its resolved folder and name. "-" stands for the standard input or
    output, compared by what that stream is connected to. */
class FileRoles
{
public:
    void addInput (const std::string& path, const std::string& role);
    void addOutput (const std::string& path, const std::string& role);

    /** False with one line naming the two roles that share a file. */
    bool check (std::string& error) const;

private:
    struct Entry
    {
        std::string path, role;
        bool isOutput;
    };

    std::vector<Entry> entries;
};
} // namespace zarvo::cli
