/*
 * Asks Linux for process, user and thread ids and the executable's name.
 */
#include "ProcessInfo.h"

#include <climits>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelto::platform
{
std::int32_t processId() noexcept { return static_cast<std::int32_t> (getpid()); }

std::uint32_t userId() noexcept { return static_cast<std::uint32_t> (geteuid()); }

std::uint32_t currentThreadId() noexcept { return static_cast<std::uint32_t> (syscall (SYS_gettid)); }

std::string executableName()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so its result bounds the string.
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (length <= 0)
        return {};

    const std::string full (path, static_cast<size_t> (length));
    // With no slash, npos + 1 wraps to 0 and keeps everything.
    return full.substr (full.find_last_of ('/') + 1);
}
} // namespace kelto::platform
