#include "PngFile.h"

namespace zarvo::cli
{
bool writePngFile (const juce::Image& image, const juce::File& file, std::string& error)
{
    juce::TemporaryFile temporary (file);
    bool written = false;
    {
        juce::FileOutputStream stream (temporary.getFile());
        written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    if (written && temporary.overwriteTargetFileWithTemporary())
        return true;

    error = "cannot write " + file.getFullPathName().toStdString();
    return false;
}
} // namespace zarvo::cli
