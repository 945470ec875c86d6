/*
 * Joins two threads through one atomic flag: the worker sets it once work has returned, and the
 * caller dispatches messages in 5 ms slices until it sees it.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace zarvo::cli
{
void runBesideMessageLoop (const std::function<void()>& work)
{
    std::atomic<bool> finished { false };
    std::thread worker ([&]
                        {
                            work();
                            finished.store (true);
                        });

    auto* messageManager = juce::MessageManager::getInstance();
    while (!finished.load())
        messageManager->runDispatchLoopUntil (5);

    worker.join();
    // Dispatches what work posted after the last slice.
    messageManager->runDispatchLoopUntil (1);
}
} // namespace zarvo::cli
