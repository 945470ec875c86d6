#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// JUCE's own step of its message loop (what runDispatchLoopUntil repeats); the host is built
// without modal loops, so it runs the loop itself.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace hostLoop
{
/** The rate and block size the host runs every plug-in at. */
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** Delivers this thread's messages until the condition holds, sleeping a millisecond when none wait. */
template <typename Condition>
void runMessagesUntil (Condition&& done)
{
    while (! done())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace hostLoop
