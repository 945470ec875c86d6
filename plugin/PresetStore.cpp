/*
 * Keeps copies of the whole parameter state and swaps them in through the restore function.
 * Because copyState() returns an independent copy, later edits do not reach a stored slot or step.
 * load() and switchAB() push an undo step after restoring, while undo() and redo() only move
 * within the history once a pending edit is recorded.
 */
#include "PresetStore.h"

#include "PresetFiles.h"

namespace kelto
{
PresetStore::PresetStore (juce::AudioProcessorValueTreeState& parameterTree, Restore restoreState)
    : parameters (parameterTree), restore (std::move (restoreState))
{
    history.reset (parameters.copyState());
    // Both slots start out equal, so the first switchAB() brings back the state from construction.
    inactiveSlot = parameters.copyState();
}

juce::File PresetStore::folder() { return presetFiles::folder(); }

juce::Array<juce::File> PresetStore::list() { return presetFiles::list(); }

bool PresetStore::save (const juce::String& newName)
{
    auto state = parameters.copyState();
    state.setProperty ("presetName", newName, nullptr);
    state.setProperty ("version", "0.0.0", nullptr);

    if (!presetFiles::write (state, presetFiles::fileFor (newName)))
        return false;

    setName (newName);
    return true;
}

bool PresetStore::load (const juce::File& file)
{
    const auto state = presetFiles::read (file);
    if (!state.isValid())
        return false;

    // The stored name wins, so a renamed file still shows the name it was saved under.
    setName (state.hasProperty ("presetName") ? state["presetName"].toString() : presetFiles::nameFromFile (file));
    restore (state);
    pushUndoStep();
    return true;
}

juce::String PresetStore::getName() const
{
    const juce::ScopedLock sl (lock);
    return name;
}

void PresetStore::setName (const juce::String& newName)
{
    const juce::ScopedLock sl (lock);
    name = newName;
}

void PresetStore::switchAB()
{
    // The playing state must be copied before restore() overwrites it, and inactiveSlot replaced
    // only after it has been restored. With X playing and Y stored, Y plays and X is stored
    // afterwards.
    auto current = parameters.copyState();
    restore (inactiveSlot);
    inactiveSlot = current;
    slotB = !slotB;
    pushUndoStep();
}

void PresetStore::copyToOtherSlot() { inactiveSlot = parameters.copyState(); }

void PresetStore::pushUndoStep() { history.push (parameters.copyState()); }

void PresetStore::undo()
{
    if (!history.canUndo())
        return;

    // The latest edit becomes a step of its own, so that redo can return to it.
    const auto current = parameters.copyState();
    // With steps S1 and S2 and a pending edit E, the history becomes S1, S2, E, and stepping back
    // restores S2.
    if (history.differsFromCurrent (current))
        history.push (current);

    restore (history.stepBack());
}

void PresetStore::redo()
{
    if (history.canRedo())
        restore (history.stepForward());
}

void PresetStore::restartHistory() { history.reset (parameters.copyState()); }
} // namespace kelto
