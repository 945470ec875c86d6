#pragma once

#include <string>

namespace kelto::platform
{
/** The user's home folder: $HOME, else the password database's entry; empty when neither. */
std::string homeFolder();

/** The user's documents folder as the desktop's user-dirs configuration names it
    (XDG_DOCUMENTS_DIR), else ~/Documents; empty when there is no home folder. */
std::string documentsFolder();
} // namespace kelto::platform
