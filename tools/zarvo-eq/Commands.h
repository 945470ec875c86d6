#pragma once

#include <string>
#include <vector>

namespace zarvo::cli
{
/** Each subcommand takes the words after its name and returns the process exit status:
    0 on success, 2 on a usage or input error (after printing one line naming it), 128 + the
    signal's number when a signal stopped it. */
int runRender (const std::vector<std::string>& words);
int runParams (const std::vector<std::string>& words);
int runDemo (const std::vector<std::string>& words);
int runPreset (const std::vector<std::string>& words);
int runLink (const std::vector<std::string>& words);
int runSession (const std::vector<std::string>& words);
int runScreenshot (const std::vector<std::string>& words);

/** Prints "zarvo-eq: MESSAGE" to the standard error stream and returns 2; once a signal has
    asked the command to stop, says that instead and returns the signal's exit status. */
int reportError (const std::string& message);

/** Prints "zarvo-eq: warning: MESSAGE" to the standard error stream. */
void reportWarning (const std::string& message);
} // namespace zarvo::cli
