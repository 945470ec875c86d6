#pragma once

// What the fuzz targets check after feeding an instance its input, and the set-up they share. A
// violated invariant prints what was wrong and aborts, so that libFuzzer keeps the input.

#include "ParameterCheck.h"
#include "plugin/KeltoProcessor.h"

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace zarvo::fuzz
{
/** Prints the message (and the detail, when given) and aborts. */
[[noreturn]] void fail (const char* message, const juce::String& detail = {});

/** Where two saved states first differ, with the text around it. */
juce::String describeDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

/** Cheap enough for every value of every input: checks that want to report the value build their
    detail only after failing, through fail. */
inline void require (bool condition, const char* message)
{
    if (!condition)
        fail (message);
}

/** Keeps a fuzzing process away from the user's session link, host log and environment switches:
    instances made afterwards join only a bus they are given, and log nothing. */
void isolateFromTheMachine();

/** The processor-side properties a state restores: a selected band the editor can show and a
    track name cut and trimmed as the setter promises. */
void checkStateProperties (const kelto::KeltoProcessor& processor, const char* when);

/** Saving, restoring what was saved and saving again must give a decodable state and the same
    bytes both times; the parameters must stay in range on the way. */
void checkStateRoundTrip (kelto::KeltoProcessor& processor, const ParameterCheck& parameters);

/** True when every parameter holds its default value. */
bool hasDefaultParameters (kelto::KeltoProcessor& processor);

/** Every parameter at its default, no solo, no selection, no names. */
void restoreDefaults (kelto::KeltoProcessor& processor);

/** One tick of the processor's housekeeping (heartbeat, publishing, commands), run at once rather
    than after the message loop's next 20 ms. */
void runHousekeeping (kelto::KeltoProcessor& processor);
} // namespace zarvo::fuzz
