#include "IdleWakeUps.h"

#include <juce_core/juce_core.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace
{
// Times each thread of the process but the calling one gave up the processor to wait (and so woke
// again), by thread id. Preemptions, which depend on the machine's load, are left out.
std::map<juce::String, long long> contextSwitchesOfOtherThreads()
{
    const auto self = juce::String (static_cast<long> (::syscall (SYS_gettid)));
    std::map<juce::String, long long> switches;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto id = entry.getFile().getFileName();
        if (id == self)
            continue;

        std::ifstream status (entry.getFile().getChildFile ("status").getFullPathName().toStdString());
        long long total = 0;
        for (std::string line; std::getline (status, line);)
        {
            const juce::String text (line);
            if (text.startsWith ("voluntary_ctxt_switches:"))
                total += text.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }
        switches[id] = total;
    }
    return switches;
}
} // namespace

double busiestOtherThreadWakeUpsPerSecond (double seconds)
{
    const auto before = contextSwitchesOfOtherThreads();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const auto after = contextSwitchesOfOtherThreads();

    long long most = 0;
    for (const auto& [id, count] : after)
        if (const auto earlier = before.find (id); earlier != before.end())
            most = std::max (most, count - earlier->second);
    return static_cast<double> (most) / seconds;
}
