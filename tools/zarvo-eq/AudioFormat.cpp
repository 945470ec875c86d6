/*
 * Turns an output path and an optional sample format name into one libsndfile format code, using
 * two tables. The path's extension picks a row for the type, the name or the row's default picks
 * the subtype, and libsndfile is then asked whether the pair can exist at all. The actual rate and
 * channel count are a separate question, put to suits once they are known, so choose has to fill
 * the object first.
 */
#include "AudioFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace zarvo::cli
{
namespace
{
struct FileType
{
    // Matched after lower-casing the path's extension, so it has to be lower case and without a
    // dot. In rows whose default subtype is 0, major already includes the codec's subtype bits.
    const char* extension;
    const char* name;
    int major;
    int defaultSubtype; // 0: the codec has no sample format to choose
};

// WAV goes out as WAVE_FORMAT_EXTENSIBLE whenever it is not 16-bit PCM: float WAV with the short
// format chunk makes some readers warn, and the format chunk says which channels there are.
const FileType fileTypes[] = {
    {"wav", "WAV", SF_FORMAT_WAVEX, SF_FORMAT_FLOAT},
    {"aiff", "AIFF", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    {"aif", "AIFF", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    {"flac", "FLAC", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
    {"ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
    {"oga", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
    {"opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 0},
    {"mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0},
    {"w64", "Wave64", SF_FORMAT_W64, SF_FORMAT_FLOAT},
    {"rf64", "RF64", SF_FORMAT_RF64, SF_FORMAT_FLOAT},
    {"caf", "CAF", SF_FORMAT_CAF, SF_FORMAT_FLOAT},
    {"au", "AU", SF_FORMAT_AU, SF_FORMAT_FLOAT},
};

struct SampleFormat
{
    // The exact text --format takes. The comparison is case-sensitive, so "PCM16" is refused.
    const char* name;
    const char* description;
    int subtype;
};

const SampleFormat sampleFormats[] = {
    {"pcm16", "16-bit", SF_FORMAT_PCM_16},        {"pcm24", "24-bit", SF_FORMAT_PCM_24},
    {"pcm32", "32-bit", SF_FORMAT_PCM_32},        {"float", "32-bit float", SF_FORMAT_FLOAT},
    {"double", "64-bit float", SF_FORMAT_DOUBLE},
};

std::string lowerCaseExtension (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    // A dot before the last slash belongs to a folder: "v1.2/mix" has no extension, while
    // "v1.2/mix.FLAC" gives "flac".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};

    auto extension = path.substr (dot + 1);
    std::transform (extension.begin(), extension.end(), extension.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return extension;
}

const FileType* typeFor (const std::string& path)
{
    // The standard output, /dev/null or a pipe named without an extension get WAV.
    const auto extension = lowerCaseExtension (path);
    // Relies on WAV being the first row of the table. A name ending in a dot also comes here, as
    // its extension is empty.
    if (path == "-" || extension.empty())
        return &fileTypes[0];

    for (const auto& type : fileTypes)
        if (extension == type.extension)
            return &type;
    return nullptr;
}

const SampleFormat* sampleFormatFor (int subtype)
{
    for (const auto& sample : sampleFormats)
        if (sample.subtype == subtype)
            return &sample;
    return nullptr;
}
} // namespace

const char* AudioFormat::sampleFormatNames()
{
    return "pcm16, pcm24, pcm32, float or double";
}

bool AudioFormat::choose (const std::string& path, const std::optional<std::string>& sampleFormat,
                          AudioFormat& out, std::string& error)
{
    const auto* type = typeFor (path);
    if (type == nullptr)
    {
        error = "cannot tell the file type of " + path +
                " from its extension (.wav, .aiff, .flac, .ogg, .opus, .mp3, .w64, .rf64, .caf or .au)";
        return false;
    }

    int subtype = type->defaultSubtype;
    if (sampleFormat)
    {
        const auto* chosen = std::find_if (std::begin (sampleFormats), std::end (sampleFormats),
                                           [&] (const SampleFormat& s) { return *sampleFormat == s.name; });
        if (chosen == std::end (sampleFormats))
        {
            error = "--format takes " + std::string (sampleFormatNames()) + ", not \"" + *sampleFormat + "\"";
            return false;
        }
        // Tested after the name lookup, so a misspelt format for an .ogg file is reported as
        // misspelt. Without this test the chosen subtype would be mixed into the codec bits
        // already in major.
        if (type->defaultSubtype == 0)
        {
            error = std::string (type->name) + " has no sample format to choose; leave out --format";
            return false;
        }
        subtype = chosen->subtype;
    }

    int major = type->major;
    if (major == SF_FORMAT_WAVEX && subtype == SF_FORMAT_PCM_16)
        major = SF_FORMAT_WAV;

    // Filled before libsndfile is asked, so out holds the refused combination when the check below
    // fails. FLAC with float passes both tables, for example, and is turned down only there.
    out.format = major | subtype;
    out.typeName = type->name;
    const auto* sample = sampleFormatFor (subtype);
    // Vorbis, Opus and MP3 have subtype 0, which matches no row. The empty name makes
    // description() give the type alone.
    out.sampleName = sample != nullptr ? sample->description : "";

    // A representative rate and channel count: what a type can hold at all.
    SF_INFO probe{};
    probe.samplerate = 48000;
    probe.channels = 2;
    probe.format = out.format;
    if (sf_format_check (&probe) == 0)
    {
        error = std::string (type->name) + " cannot hold " + (sample != nullptr ? sample->name : "these") +
                " samples (choose another --format)";
        return false;
    }
    return true;
}

bool AudioFormat::suits (int channels, double sampleRate, std::string& error) const
{
    SF_INFO probe{};
    // The fraction is dropped, so 44100.5 is checked, and named in the error, as 44100.
    probe.samplerate = static_cast<int> (sampleRate);
    probe.channels = channels;
    probe.format = format;
    if (sf_format_check (&probe) != 0)
        return true;

    error = typeName + " cannot carry " + std::to_string (channels) + " channels at " +
            std::to_string (probe.samplerate) + " Hz";
    return false;
}

bool AudioFormat::clipsAboveFullScale() const noexcept
{
    // The mask strips the container bits. Vorbis, Opus and MP3 keep their codec in the remaining
    // bits, so they count as clipping too.
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
}

std::string AudioFormat::description() const
{
    return sampleName.empty() ? typeName : typeName + ", " + sampleName;
}
} // namespace zarvo::cli
