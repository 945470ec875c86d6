/*
 * Pumps the JUCE message loop from the calling test, either in short slices until a condition
 * holds or for one fixed stretch.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace zarvo::test
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    // Tested before the deadline, so a condition that turns true during the last 10 ms slice still
    // succeeds.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool deliverPostedMessages()
{
    // Messages arrive in order: once this one has, so has everything posted before it.
    auto delivered = std::make_shared<bool> (false);
    // The lambda shares ownership of the flag because, after a timeout, the message can still
    // arrive once this function has returned.
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return runMessageLoopUntil ([delivered] { return *delivered; });
}
} // namespace zarvo::test
