/*
 * Collects a command's files with their roles, then compares each pair once and stops at the first
 * that may not share a file. Files are added first and checked afterwards; identities are looked
 * up anew on each check and not kept.
 */
#include "FileRoles.h"

#include "FilePath.h"

namespace zarvo::cli
{
void FileRoles::addInput (const std::string& path, const std::string& role)
{
    entries.push_back ({path, role, false});
}

void FileRoles::addOutput (const std::string& path, const std::string& role)
{
    entries.push_back ({path, role, true});
}

bool FileRoles::check (std::string& error) const
{
    std::vector<FilePath> paths;
    std::vector<FilePath::Identity> identities;
    for (const auto& entry : entries)
    {
        paths.emplace_back (entry.path, entry.isOutput ? FilePath::Direction::out : FilePath::Direction::in);
        identities.push_back (paths.back().identity());
    }

    // The message names the later entry first, so the order of adding decides which role is
    // reported as the clash.
    for (size_t later = 1; later < entries.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier)
        {
            const auto& a = entries[earlier];
            const auto& b = entries[later];
            // Two "-" inputs would compete for one stream. Identity cannot be the test here,
            // because two named inputs may share a file.
            if (!a.isOutput && !b.isOutput && a.path == "-" && b.path == "-")
            {
                error = "standard input can be " + a.role + " or " + b.role + ", not both";
                return false;
            }

            // Two inputs may well be one file (the input as its own sidechain); an output may be
            // nothing else.
            if ((a.isOutput || b.isOutput) && identities[earlier] == identities[later])
            {
                error = paths[later].shown() + " (" + b.role + ") is the same file as " +
                        paths[earlier].shown() + " (" + a.role + ")";
                return false;
            }
        }
    return true;
}
} // namespace zarvo::cli
