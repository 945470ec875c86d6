/*
 * Makes, runs and destroys plug-in instances one after another on a second thread, while the
 * calling thread delivers messages until that thread reports it has finished.
 */
#include "TeardownCycles.h"

#include "HostLoop.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
using hostLoop::kBlock;
using hostLoop::kRate;

// The cycle number sets how long the instance lives after its audio stops: cycle 6 waits 42 ms,
// cycle 7 waits 49 % 43 = 6 ms. As 7 and 43 share no factor, 43 cycles cover each millisecond from
// 0 to 42 once.
void runOneInstance (juce::AudioPluginInstance& plugin, int cycle)
{
    plugin.prepareToPlay (kRate, kBlock);
    // processBlock works in place, so the buffer needs the larger of the two channel counts.
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * static_cast<float> (block * kBlock + i)));
        plugin.processBlock (buffer, midi);
    }
    plugin.releaseResources();

    // Lifetimes of 0 to 42 ms: the plug-in's 20 ms housekeeping and its parameter tree's flush come
    // due at every point of a teardown across the cycles.
    juce::Thread::sleep ((cycle * 7) % 43);
}
} // namespace

int runTeardownCycles (juce::AudioPluginFormat& format, const juce::PluginDescription& description, int cycles)
{
    std::atomic<bool> finished { false };
    std::atomic<int> failures { 0 };

    std::thread host ([&] {
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            juce::String error;
            auto plugin = format.createInstanceFromDescription (description, kRate, kBlock, error);
            if (plugin == nullptr)
            {
                std::fprintf (stderr, "plugin-host teardown-cycles: cycle %d: cannot instantiate: %s\n", cycle,
                              error.toRawUTF8());
                ++failures;
                // Leaves only the loop, so the flag below is still set; the result is therefore 0
                // or 1.
                break;
            }
            runOneInstance (*plugin, cycle);
            plugin.reset();
        }
        finished = true;
    });

    // Must come before the join, which would block message delivery while the host thread still
    // runs.
    hostLoop::runMessagesUntil ([&] { return finished.load(); });

    host.join();
    return failures;
}
