#include "BuildInfo.h"

namespace kelto
{
// Both are given by CMake to this file alone, so that a new commit recompiles nothing else.
BuildInfo buildInfo() noexcept
{
    return { ZARVO_VERSION, ZARVO_GIT_COMMIT };
}
} // namespace kelto
