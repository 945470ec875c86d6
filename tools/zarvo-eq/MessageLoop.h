#pragma once

#include <functional>

namespace zarvo::cli
{
/** Runs work on a worker thread (the host's audio thread) while the calling thread, the message
    thread, keeps dispatching messages: processor timers fire on schedule as they do in a DAW.
    Returns when work has finished and the messages it left are dispatched. */
void runBesideMessageLoop (const std::function<void()>& work);
} // namespace zarvo::cli
