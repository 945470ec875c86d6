// Hosts make and destroy instances on threads of their own while the message thread runs the
// instances' timers. Each cycle here is one instance's life as such a host gives it: made and
// destroyed under the message manager's lock (as JUCE's wrappers, patched for the LV2, do it),
// prepared and processed without it, and left alive for a tick of its housekeeping timer or not at
// all. The thread stage runs this under ThreadSanitizer; elsewhere it fails only by crashing.
#include "MessageLoop.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

TEST (Teardown, InstancesMadeAndDestroyedOnAHostThreadWhileTheirTimersRun)
{
    constexpr int kCycles = 200;
    std::atomic<int> cycles { 0 };
    std::thread host ([&] {
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            std::unique_ptr<zarvo::test::ProcessorHarness> instance;
            {
                const juce::MessageManagerLock lock;
                instance = std::make_unique<zarvo::test::ProcessorHarness> (2, 2);
            }
            instance->set ("b0_used", 1.0f);
            instance->prepare (48000.0, 256);
            auto block = zarvo::test::makeSine (instance->totalChannels(), 256, 440.0, 48000.0);
            for (int i = 0; i < 4; ++i)
                instance->process (block);

            // Some instances live past a housekeeping tick (20 ms), others go before their first.
            std::this_thread::sleep_for (std::chrono::milliseconds ((cycle % 4) * 9));
            {
                const juce::MessageManagerLock lock;
                instance.reset();
            }
            ++cycles;
        }
    });

    // The message thread runs every timer meanwhile, and grants the host's locks.
    while (cycles.load() < kCycles)
        zarvo::test::runMessageLoopFor (10);
    host.join();
}
