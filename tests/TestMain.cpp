// Runs the tests with JUCE initialised, as the processor's timer and parameters need a message
// manager even when nothing dispatches messages. Every test process meets its processors on a
// session link of its own, never a running DAW's or another test process's.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    const auto linkName = "/zarvo-eq-test-" + std::to_string (getpid());
    setenv ("KELTO_LINK_NAME", linkName.c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
