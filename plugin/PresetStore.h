#pragma once

#include "UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kelto
{
/** The states a user keeps besides the one playing: preset files and the preset's name, the other
    slot of A/B, and the undo history. Every change of the whole state goes through the restore
    function it is given (the processor's), so solo flags and an open editor follow.
    Message thread only, except the preset name, which any thread may read. */
class PresetStore
{
public:
    using Restore = std::function<void (const juce::ValueTree&)>;

    PresetStore (juce::AudioProcessorValueTreeState& parameters, Restore restore);

    /** The preset folder and its "*.kelto" files. */
    static juce::File folder();
    static juce::Array<juce::File> list();

    /** Writes the current state as a preset; the preset name follows on success. */
    bool save (const juce::String& name);

    /** Restores a preset file and records an undo step; false with no change when the file is
        missing, unreadable, not XML or of another kind. */
    bool load (const juce::File& file);

    juce::String getName() const;
    void setName (const juce::String& name);

    void switchAB();
    void copyToOtherSlot();
    bool isSlotB() const noexcept { return slotB; }

    void pushUndoStep();
    void undo();
    void redo();
    bool canUndo() const noexcept { return history.canUndo(); }
    bool canRedo() const noexcept { return history.canRedo(); }

    /** Makes the current state the only step of the history: a state the host just restored. */
    void restartHistory();

private:
    juce::AudioProcessorValueTreeState& parameters;
    Restore restore;

    juce::CriticalSection lock; // guards the name
    juce::String name { "Default" };

    UndoHistory history;
    juce::ValueTree inactiveSlot;
    bool slotB = false;
};
} // namespace kelto
