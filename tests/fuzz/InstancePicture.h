#pragma once

// What a fuzz target's instance looks like before any input, and the way back to it after each:
// the targets keep one instance for every input, because building one (383 parameters, the undo
// history, the link member, the host log writer) costs far more than an input does. An input must
// not influence the next one, so each ends with the instance brought back to the picture and
// checked against it; a check that fails names what the reset missed.

#include "plugin/KeltoProcessor.h"

#include <cstdint>
#include <vector>

namespace zarvo::fuzz
{
/** The parts of an instance an input can reach outside its audio history: the parameter tree
    (values and whatever else it carries), the preset and track names, selection, switches and Make
    Room's source, the solo flags, the ends of the undo history, the A/B slot, the oversampling and
    latency in force, the latency its followers ask for and the slot its Make Room source was found
    in; and, every 64th check and the first, the saved state byte for byte. */
class InstancePicture
{
public:
    /** Takes the picture of the instance as it is, after restoring it from its own saved state (so
        that the tree holds what any later restore makes of it); fails unless that restore saves the
        same bytes again. */
    explicit InstancePicture (kelto::KeltoProcessor& processor);

    /** Brings the instance back when it shows anything else, as a host reloading the project does
        (parameters, names, selection, switches, whatever else the tree held, no solo, an undo
        history of that state alone). What follows from the state (latency, the oversampling in
        force, Make Room's source slot) follows at the next prepare or housekeeping tick, so
        require comes after those. */
    void restore();

    /** Aborts unless the instance shows the picture. */
    void require (const char* when);

    /** The saved state the picture was taken from. */
    const juce::MemoryBlock& savedState() const noexcept { return saved; }

private:
    juce::String stateDifference();
    juce::String derivedDifference();
    void setParametersBack();

    kelto::KeltoProcessor& processor;
    juce::MemoryBlock saved;
    juce::ValueTree tree;
    std::vector<float> values;
    juce::String presetName, trackName, makeRoomSource;
    int selectedBand = -1;
    bool mixOpen = false, overlayOn = false;
    std::uint32_t soloFlags = 0;
    bool canUndo = false, canRedo = false, slotB = false;
    int oversampling = 0, latency = 0, mirrorLatency = 0, sourceSlot = -1;
    std::uint64_t checks = 0;
};
} // namespace zarvo::fuzz
