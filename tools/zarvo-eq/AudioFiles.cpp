/*
 * Moves audio between paths and sample buffers by joining byte input and output to the codec,
 * holding the encoded file whole in memory. Each step runs only if the one before it succeeded.
 */
#include "AudioFiles.h"

#include "Commands.h"
#include "InputFile.h"

namespace zarvo::cli
{
bool readAudio (const std::string& path, AudioFile& out, std::string& error)
{
    const InputFile input (path);
    std::vector<unsigned char> bytes;
    std::string warning;
    if (!input.read (bytes, error) || !AudioCodec::decode (bytes, input.path().shown(), out, error, warning))
        return false;

    if (!warning.empty())
        reportWarning (warning);
    return true;
}

bool writeAudio (const OutputFile& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 const AudioFormat& format, std::string& error)
{
    std::vector<unsigned char> bytes;
    // Encoding finishes in memory first, so samples the codec refuses never reach file.write.
    return AudioCodec::encode (samples, sampleRate, format, bytes, error) && file.write (bytes, error);
}

bool writeFloatWav (const OutputFile& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                    std::string& error)
{
    // "-" with no sample format selects the WAV row and its float default.
    AudioFormat wav;
    return AudioFormat::choose ("-", std::nullopt, wav, error) &&
           writeAudio (file, samples, sampleRate, wav, error);
}
} // namespace zarvo::cli
