#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kelto
{
/** Whole-state undo: deep copies of the parameter state, oldest first, at most 100, and the index
    of the entry that matches the current state. Message thread only. */
class UndoHistory
{
public:
    static constexpr int kMaxSteps = 100;

    /** Forgets everything and makes state the only entry (index 0). */
    void reset (const juce::ValueTree& state);

    /** Records state unless it is equivalent to the current entry; drops the redo tail and, past
        100 entries, the oldest. */
    void push (const juce::ValueTree& state);

    /** True when state differs from the current entry (or there is none). */
    bool differsFromCurrent (const juce::ValueTree& state) const;

    /** Moves one entry back or forward and returns it, or an invalid tree when there is none. */
    juce::ValueTree stepBack();
    juce::ValueTree stepForward();

    bool canUndo() const noexcept { return index > 0; }
    bool canRedo() const noexcept { return index + 1 < static_cast<int> (entries.size()); }
    int getIndex() const noexcept { return index; }
    int size() const noexcept { return static_cast<int> (entries.size()); }

private:
    std::vector<juce::ValueTree> entries;
    int index = -1;
};
} // namespace kelto
