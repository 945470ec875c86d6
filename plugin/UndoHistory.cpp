/*
 * Keeps a linear history of state snapshots in which one index splits undo from redo: steps only
 * move the index, while push rewrites what follows it.
 */
#include "UndoHistory.h"

namespace kelto
{
void UndoHistory::reset (const juce::ValueTree& state)
{
    entries.clear();
    entries.push_back (state.createCopy());
    index = 0;
}

bool UndoHistory::differsFromCurrent (const juce::ValueTree& state) const
{
    if (index < 0 || index >= size())
        return true;

    const auto& current = entries[static_cast<size_t> (index)];
    return !current.isValid() || !state.isValid() || !current.isEquivalentTo (state);
}

void UndoHistory::push (const juce::ValueTree& state)
{
    if (!differsFromCurrent (state))
        return;

    // With entries A, B, C and index 0, pushing D leaves A, D and index 1.
    if (index >= 0 && index < size())
        entries.erase (entries.begin() + index + 1, entries.end());

    // A ValueTree is a shared handle: without the copy, later edits to the live state would alter
    // this entry.
    entries.push_back (state.createCopy());
    if (size() > kMaxSteps)
        entries.erase (entries.begin());

    index = size() - 1;
}

juce::ValueTree UndoHistory::stepBack()
{
    if (!canUndo())
        return {};
    return entries[static_cast<size_t> (--index)];
}

juce::ValueTree UndoHistory::stepForward()
{
    if (!canRedo())
        return {};
    return entries[static_cast<size_t> (++index)];
}
} // namespace kelto
