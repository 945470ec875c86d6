/*
 * Maps preset names to files in one folder and moves state trees to and from them as XML text.
 * folder() decides the location anew on each call, and list() and fileFor() build on it, so a
 * replacement folder takes effect at once. write() refuses the empty File that fileFor() returns
 * for an unusable name, so the two can be chained without a check in between.
 */
#include "PresetFiles.h"

#include "StateEncoding.h"
#include "platform/SpecialFolders.h"

namespace kelto::presetFiles
{
namespace
{
// Returned by reference, so that setFolderForTesting() can assign to the one static that folder()
// reads.
juce::File& testingFolder()
{
    static juce::File replacement;
    return replacement;
}

juce::File defaultFolder()
{
    auto documents = platform::documentsFolder();
    // Without a documents folder the presets go to the temporary directory, so folder() still has
    // a base to build on.
    const juce::File base = documents.empty() ? juce::File::getSpecialLocation (juce::File::tempDirectory)
                                              : juce::File (juce::String (documents));
    return base.getChildFile ("Zarvo").getChildFile ("EQ").getChildFile ("Presets");
}
} // namespace

juce::File folder()
{
    const auto presets = testingFolder() != juce::File() ? testingFolder() : defaultFolder();
    presets.createDirectory();
    return presets;
}

void setFolderForTesting (const juce::File& replacement) { testingFolder() = replacement; }

juce::Array<juce::File> list()
{
    auto files = folder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + kExtension);
    // The directory scan promises no order of its own.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

juce::File fileFor (const juce::String& name)
{
    // createLegalFileName removes path separators, so the result cannot leave the folder; a name
    // made only of dots would still name the folder or its parent.
    const auto legal = juce::File::createLegalFileName (name).trim();
    if (legal.isEmpty() || legal.containsOnly ("."))
        return {};

    const auto presets = folder();
    const auto file = presets.getChildFile (legal + kExtension);
    // A second guard: whatever getChildFile() made of the name, a file outside the folder is
    // turned into an empty File.
    return file.getParentDirectory() == presets ? file : juce::File();
}

bool write (const juce::ValueTree& state, const juce::File& file)
{
    const auto xml = state.createXml();
    if (xml == nullptr || file == juce::File())
        return false;

    // The temporary file lies beside the target. The && lets the replacement happen only after a
    // complete write.
    juce::TemporaryFile temporary (file);
    return xml->writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

juce::ValueTree read (const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    // As text, so that the parser has no file to resolve other files against.
    const auto xml = stateEncoding::parseText (file.loadFileAsString());
    if (xml == nullptr || !stateEncoding::isStateXml (*xml))
        return {};

    // The content is copied into a tree of the fixed type, so callers need not depend on the type
    // that fromXml() produced.
    juce::ValueTree state (stateEncoding::kStateType);
    state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    return state;
}

juce::String nameFromFile (const juce::File& file) { return file.getFileNameWithoutExtension(); }
} // namespace kelto::presetFiles
