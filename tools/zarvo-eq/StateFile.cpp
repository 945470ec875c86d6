/*
 * Moves plug-in state between a processor and a file. Restoring decodes the blob once as a check
 * and only then hands over the raw bytes; saving copies the processor's bytes out unchanged.
 */
#include "StateFile.h"

#include "InputFile.h"
#include "plugin/StateEncoding.h"

namespace zarvo::cli
{
bool restoreStateFile (kelto::KeltoProcessor& processor, const std::string& path, std::string& error)
{
    const InputFile input (path, "state file");
    std::vector<unsigned char> blob;
    if (!input.read (blob, error))
        return false;

    const auto size = static_cast<int> (std::min (blob.size(), size_t (std::numeric_limits<int>::max())));
    const auto xml = kelto::stateEncoding::decodeBlob (blob.data(), size);
    // Checked here because setStateInformation returns no result, so a refused blob would go
    // unnoticed. Returning now leaves the processor untouched.
    if (xml == nullptr || !kelto::stateEncoding::isStateXml (*xml))
    {
        error = input.path().shown() + " is not a Zarvo EQ state";
        return false;
    }

    processor.setStateInformation (blob.data(), size);
    return true;
}

bool saveStateFile (kelto::KeltoProcessor& processor, const OutputFile& file, std::string& error)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto* data = static_cast<const unsigned char*> (blob.getData());
    return file.write (std::vector<unsigned char> (data, data + blob.getSize()), error);
}
} // namespace zarvo::cli
