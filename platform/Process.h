#pragma once

namespace kelto::platform
{
/** The operating-system id of this process. */
int currentProcessId() noexcept;
} // namespace kelto::platform
