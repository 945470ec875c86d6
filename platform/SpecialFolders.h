#pragma once

#include <string>

namespace kelto::platform
{
/** The user's home folder: $HOME, else the password database's entry; empty when neither. */
std::string homeFolder();

/** The user's documents folder: the environment variable XDG_DOCUMENTS_DIR when it holds an
    absolute path, else the folder the desktop's user-dirs configuration names
    (XDG_DOCUMENTS_DIR in user-dirs.dirs), else ~/Documents; empty when none of them is known. */
std::string documentsFolder();
} // namespace kelto::platform
