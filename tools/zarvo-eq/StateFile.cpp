#include "StateFile.h"

#include "plugin/StateEncoding.h"

namespace zarvo::cli
{
bool restoreStateFile (kelto::KeltoProcessor& processor, const std::string& path, std::string& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    juce::MemoryBlock blob;
    if (!file.existsAsFile() || !file.loadFileAsData (blob))
    {
        error = "cannot read state file " + path;
        return false;
    }

    const auto xml = kelto::stateEncoding::decodeBlob (blob.getData(), static_cast<int> (blob.getSize()));
    if (xml == nullptr || !kelto::stateEncoding::isStateXml (*xml))
    {
        error = path + " is not a Zarvo EQ state";
        return false;
    }

    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    return true;
}

bool saveStateFile (kelto::KeltoProcessor& processor, const std::string& path, std::string& error)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    juce::TemporaryFile temporary (file);
    if (!temporary.getFile().replaceWithData (blob.getData(), blob.getSize())
        || !temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write state file " + path;
        return false;
    }
    return true;
}
} // namespace zarvo::cli
