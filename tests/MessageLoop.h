#pragma once

#include <functional>

namespace zarvo::test
{
/** Runs the message loop (every processor's, view's and editor's timers) until the condition holds,
    for at most timeoutMs. Tests wait on what they expect rather than for a fixed time, which a busy
    or sanitised machine overruns. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for a while. Only for proving that something does not happen. */
void runMessageLoopFor (int milliseconds);

/** Runs the message loop until every message posted so far has been delivered. */
bool deliverPostedMessages();
} // namespace zarvo::test
