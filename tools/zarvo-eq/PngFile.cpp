/*
 * Encodes the whole picture in memory first, so an encoding failure is reported before the output
 * is touched and OutputFile gets all bytes at once.
 */
#include "PngFile.h"

namespace zarvo::cli
{
bool writePng (const juce::Image& image, const OutputFile& file, std::string& error)
{
    juce::MemoryOutputStream stream;
    if (!juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        error = "cannot encode the picture as PNG";
        return false;
    }

    const auto* data = static_cast<const unsigned char*> (stream.getData());
    return file.write (std::vector<unsigned char> (data, data + stream.getDataSize()), error);
}
} // namespace zarvo::cli
