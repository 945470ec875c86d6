#pragma once

#include <optional>
#include <string>

namespace zarvo::cli
{
/** The file type and sample format of an audio output, as libsndfile codes them: the type from
    the output's extension (WAV for the standard output and a name without one), the sample format from
   --format or the type's default (32-bit float for WAV, AIFF and the other uncompressed types, 24-bit for
   FLAC; Vorbis, Opus and MP3 have none to choose). */
class AudioFormat
{
public:
    /** False with one line for an unknown extension or sample format, or one the type cannot
        hold. sampleFormat is the --format text when given. */
    static bool choose (const std::string& path, const std::optional<std::string>& sampleFormat,
                        AudioFormat& out, std::string& error);

    /** False with one line when the type cannot carry this rate and channel count (Opus takes
        only some rates, for instance). */
    bool suits (int channels, double sampleRate, std::string& error) const;

    int code() const noexcept { return format; }

    /** True when the sample format is an integer one, which clips above full scale. */
    bool clipsAboveFullScale() const noexcept;

    /** "WAV, 32-bit float", "FLAC, 24-bit" for the summary. */
    std::string description() const;

    /** The sample format names --format takes, for messages and help. */
    static const char* sampleFormatNames();

private:
    int format = 0;
    std::string typeName, sampleName;
};
} // namespace zarvo::cli
