#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kelto
{
/** The host state's wire form: JUCE's binary wrapper (32-bit little-endian magic 0x21324356,
    32-bit little-endian text length, UTF-8 XML) around the "KeltoState" tree. */
namespace stateEncoding
{
inline constexpr const char* kStateType = "KeltoState";

/** The most elements a state text may hold: a state has one per parameter and the root, and the
    link carries at most 512 parameters. JUCE's parser recurses once per nesting level, and a few
    thousand levels are enough to overflow a thread's stack. */
inline constexpr int kMaxElements = 1024;

/** The XML of a state's text (a host state's or a preset file's), or null when the text is not
    well-formed XML (an element repeating an attribute included) or holds what the state's writer
    never writes and JUCE's parser cannot be trusted with: more than kMaxElements elements, a
    document type declaration, a processing instruction after the XML declaration, a broken
    character reference or a byte sequence that is not well-formed UTF-8 (an overlong form, say). */
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

/** The XML of a host state blob, or null when the blob is too short, carries another magic or a
    non-positive length, or its text is not valid UTF-8 or not usable XML (see parseText). */
std::unique_ptr<juce::XmlElement> decodeBlob (const void* data, int sizeInBytes);

/** True when the XML's root is a state tree (the tag compared ignoring case). */
bool isStateXml (const juce::XmlElement& xml);

/** Removes every child that is not a parameter entry but carries an id: the parameter tree would read
    it as the entry of the parameter it names (the first child with that id, whatever its type), which no
    state this plug-in writes has, and with its value as text that JUCE's number parser cannot be trusted
    with. */
void dropForeignEntries (juce::ValueTree& state);

/** Removes the parameter entries whose "value" is not a finite number, so that a damaged entry
    leaves its parameter as it was instead of pushing NaN into the audio path. */
void dropUnusableParameterEntries (juce::ValueTree& state);

/** Keeps only the last entry of each parameter. The tree would apply every entry in turn and keep
    them all, saving the earlier ones with values the parameter no longer holds; and each restore of
    such a state would round the value through the range once more. */
void dropRepeatedParameterEntries (juce::ValueTree& state);

/** Adds to state a copy of the current entry of every parameter of the tree that state lacks, so
    that restoring an older or partial state leaves those parameters as they are (the tree would
    otherwise reset them to their defaults). Entries the current tree holds for no parameter (a
    newer version's, a damaged state's) are not carried over: they would otherwise outlive every
    later restore and be saved with the states and presets that follow. */
void keepMissingParameterEntries (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

/** Writes into each parameter entry the value its parameter will hold: a value outside the range
    held at its end, a stepped one on its step. The tree would keep the text it was given and save
    it again with every state and preset, a value the parameter never held. Entries already held
    as they are keep their text. */
void holdParameterEntriesInRange (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);
} // namespace stateEncoding
} // namespace kelto
