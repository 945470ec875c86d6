/*
 * Wraps getpid so that callers need no POSIX header.
 */
#include "Process.h"

#include <unistd.h>

namespace kelto::platform
{
int currentProcessId() noexcept
{
    return static_cast<int> (::getpid());
}
} // namespace kelto::platform
