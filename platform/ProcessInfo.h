#pragma once

#include <cstdint>
#include <string>

namespace kelto::platform
{
/** The operating system's id of this process. */
std::int32_t processId() noexcept;

/** The effective user id of this process: whose shared memory it may use. */
std::uint32_t userId() noexcept;

/** The kernel's id of the calling thread; safe on the audio thread. */
std::uint32_t currentThreadId() noexcept;

/** The file name of the running executable (the host), without its folder; empty when unknown. */
std::string executableName();
} // namespace kelto::platform
