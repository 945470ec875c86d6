#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kelto
{
/** Preset files: UTF-8 XML "KeltoState" trees with the extension ".kelto" in the user's
    documents folder under Zarvo/EQ/Presets. Message thread. */
namespace presetFiles
{
inline constexpr const char* kExtension = ".kelto";

/** The preset folder, created with its parents when missing; the folder set by
    setFolderForTesting when one is set. */
juce::File folder();

/** Points folder() somewhere else (a test's temporary folder); an empty File restores the default. */
void setFolderForTesting (const juce::File& replacement);

/** The "*.kelto" files directly in the folder, sorted by full path ignoring case. */
juce::Array<juce::File> list();

/** The file a preset of this name is saved as; always directly inside the folder. Empty for a
    name that leaves no legal file name. */
juce::File fileFor (const juce::String& name);

/** Writes the state as a preset file (an existing file is replaced, through a temporary file so
    that a failed write leaves the old one intact). */
bool write (const juce::ValueTree& state, const juce::File& file);

/** The state tree of a preset file, or an invalid tree when the file is missing, unreadable, not
    usable XML (see stateEncoding::parseText) or holds another root. The tree's type is always
    "KeltoState". */
juce::ValueTree read (const juce::File& file);

/** The name a preset file shows when it does not carry one: the file name without extension. */
juce::String nameFromFile (const juce::File& file);
} // namespace presetFiles
} // namespace kelto
