/*
 * Loads a whole WAV file into a float buffer and saves a buffer as one. readWav touches out only
 * after the file, its format and its size have been checked, while writeWav builds the output
 * under a temporary name and moves it to the target as its last step.
 */
#include "WavFile.h"

#include <unistd.h>

namespace zarvo::cli
{
bool readWav (const juce::File& file, AudioFile& out, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    if (!file.existsAsFile())
    {
        error = "cannot read " + path + ": no such file";
        return false;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot read " + path + ": permission denied or not a regular file";
        return false;
    }

    juce::WavAudioFormat wav;
    // The reader takes over the released stream; true has the stream deleted as well when no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = path + " is not a WAV file";
        return false;
    }

    const auto length = reader->lengthInSamples;
    // AudioBuffer counts samples in int, so the length must fit before the casts below: about 12.4
    // hours at 48 kHz. A length of 0 passes.
    if (reader->numChannels == 0 || reader->sampleRate <= 0.0 || length > std::numeric_limits<int>::max())
    {
        error = path + " has no usable audio (channels, rate or length out of range)";
        return false;
    }

    out.sampleRate = reader->sampleRate;
    out.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (length));
    if (!reader->read (&out.samples, 0, static_cast<int> (length), 0, true, true))
    {
        error = "cannot read the samples of " + path;
        return false;
    }
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
    {
        error = "cannot create folder " + folder.getFullPathName().toStdString();
        return false;
    }

    // In the target's folder, so that the move can be a plain rename; the process ID keeps two
    // processes writing the same target apart.
    const auto temporary = folder.getChildFile ("." + file.getFileName() + ".partial-" + juce::String (getpid()));
    bool written = false;
    {
        // The enclosing block closes the stream before the move, also when no writer took it over.
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        // FileOutputStream opens an existing file at its end, so a leftover of this name is
        // rewound and emptied first.
        if (stream->openedOk() && stream->setPosition (0) && stream->truncate().wasOk())
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                stream.get(), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), 32, {}, 0));
            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                written = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
                writer.reset();   // flushes the header with the final length
            }
        }
    }

    if (!written || !temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace zarvo::cli
