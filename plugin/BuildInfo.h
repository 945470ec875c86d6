#pragma once

namespace kelto
{
/** What this build is: the product version and the short hash of the commit it was built from,
    taken when the build was configured ("unknown" outside a git checkout). */
struct BuildInfo
{
    const char* version;
    const char* commit;
};

BuildInfo buildInfo() noexcept;
} // namespace kelto
