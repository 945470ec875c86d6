/*
 * Converts between the bytes of a whole audio file and sample buffers, with libsndfile working on
 * memory instead of a file on disk. The library reaches the bytes through a set of callbacks that
 * share one read and write position. Decoding collects interleaved frames until the stream ends,
 * compares their number with what the header announces, and then splits them into channels.
 * Encoding interleaves the channels block by block, and its bytes are complete only once the file
 * has been closed.
 */
#include "AudioCodec.h"

#include <sndfile.h>

#include <cstring>
#include <limits>
#include <memory>

namespace zarvo::cli
{
namespace
{
/** A growable byte vector as a libsndfile virtual file. */
struct MemoryFile
{
    // One of the two pointers must be set before use: decode sets readOnly, encode sets bytes.
    // With bytes left null, write refuses to store anything.
    std::vector<unsigned char>* bytes = nullptr;
    const std::vector<unsigned char>* readOnly = nullptr;
    sf_count_t position = 0;

    const std::vector<unsigned char>& data() const { return bytes != nullptr ? *bytes : *readOnly; }

    static MemoryFile& of (void* user) { return *static_cast<MemoryFile*> (user); }

    static sf_count_t length (void* user) { return static_cast<sf_count_t> (of (user).data().size()); }

    // A target before the start is refused and leaves the position alone. One past the end is
    // allowed: a read there gets nothing, and a write fills the gap with zeros.
    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& file = of (user);
        const sf_count_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? length (user) : 0;
        if (base + offset < 0)
            return -1;
        file.position = base + offset;
        return file.position;
    }

    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& file = of (user);
        const auto size = length (user);
        // Cut down to what is left: at position 90 of 100 bytes, a request for 20 gets 10, and at
        // or past the end it gets 0.
        const auto available = file.position < size ? std::min (count, size - file.position) : sf_count_t{0};
        if (available > 0)
            std::memcpy (destination, file.data().data() + file.position, static_cast<size_t> (available));
        file.position += available;
        return available;
    }

    static sf_count_t write (const void* source, sf_count_t count, void* user)
    {
        auto& file = of (user);
        if (file.bytes == nullptr)
            return 0;
        // The vector grows only when the write passes its end: 8 bytes at position 40 of 44 make
        // it 48. Going back to rewrite a header leaves the size unchanged.
        const auto end = static_cast<size_t> (file.position + count);
        if (file.bytes->size() < end)
            file.bytes->resize (end);
        std::memcpy (file.bytes->data() + file.position, source, static_cast<size_t> (count));
        file.position += count;
        return count;
    }

    static sf_count_t tell (void* user) { return of (user).position; }

    // The order is that of the fields in SF_VIRTUAL_IO: length, seek, read, write, tell.
    static SF_VIRTUAL_IO functions() { return {length, seek, read, write, tell}; }
};

struct Closer
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};
using SoundFile = std::unique_ptr<SNDFILE, Closer>;

std::uint32_t littleEndian32 (const unsigned char* p)
{
    // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
    // by 24 does not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t (p[3]) << 24;
}
std::uint32_t bigEndian32 (const unsigned char* p)
{
    return std::uint32_t (p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint16_t littleEndian16 (const unsigned char* p)
{
    return static_cast<std::uint16_t> (p[0] | p[1] << 8);
}

/** The frame count a WAV or AIFF header announces, or -1 when it does not say. libsndfile quietly
    takes a cut-short file for a shorter one, so the header is read here to tell. */
sf_count_t announcedFrames (const std::vector<unsigned char>& bytes)
{
    // Both containers begin with 12 bytes: an id, a size and a form type. The chunks follow from
    // there.
    if (bytes.size() < 12)
        return -1;

    const auto* header = bytes.data();
    const bool riff = std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp (header, "FORM", 4) == 0 &&
                      (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);
    std::uint32_t blockAlign = 0;

    // Each round needs the chunk's id and size, 8 bytes, to lie within the file. The chunk's body
    // may be cut off, which is the case to be detected.
    for (size_t at = 12; (riff || aiff) && at + 8 <= bytes.size();)
    {
        const auto* chunk = header + at;
        const auto size = riff ? littleEndian32 (chunk + 4) : bigEndian32 (chunk + 4);
        // The block align field lies 12 bytes into the chunk's body, after its 8-byte header,
        // hence 20, with 22 as the end of the field.
        if (riff && std::memcmp (chunk, "fmt ", 4) == 0 && at + 22 <= bytes.size())
            blockAlign = littleEndian16 (chunk + 20);
        // A data size of 0xffffffff marks an unknown length, and without a preceding fmt chunk
        // there is nothing to divide by. With 4 bytes per frame, a size of 176400 gives 44100
        // frames.
        if (riff && std::memcmp (chunk, "data", 4) == 0)
            return blockAlign > 0 && size != 0xffffffffu ? static_cast<sf_count_t> (size / blockAlign) : -1;
        // In COMM the frame count follows the 2-byte channel count, so it spans bytes 10 to 14 of
        // the chunk.
        if (aiff && std::memcmp (chunk, "COMM", 4) == 0 && at + 14 <= bytes.size())
            return bigEndian32 (chunk + 10);
        // Chunks are padded to an even length: a body of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + static_cast<size_t> (size) + (size & 1u);
    }
    return -1;
}
} // namespace

bool AudioCodec::decode (const std::vector<unsigned char>& bytes, const std::string& name, AudioFile& out,
                         std::string& error, std::string& warning)
{
    warning.clear();
    // Declared before the file handle and so destroyed after it, because closing the file may
    // still call back into this object.
    MemoryFile memory;
    memory.readOnly = &bytes;
    auto io = MemoryFile::functions();
    SF_INFO info{};
    SoundFile file (sf_open_virtual (&io, SFM_READ, &info, &memory));
    if (file == nullptr)
    {
        error = name + " is not a readable audio file";
        return false;
    }

    // Whole channels of at most INT_MAX samples each, as an AudioBuffer holds them.
    const auto limit =
        static_cast<sf_count_t> (std::numeric_limits<int>::max() / std::max (info.channels, 1));
    // The limit is computed before the channel count has been checked, hence the max with 1
    // against a division by zero. For stereo it is 1073741823 frames.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
        (info.frames > limit && info.frames != SF_COUNT_MAX))
    {
        error = name + " has no usable audio (channels, rate or length out of range)";
        return false;
    }

    // Read up to the end rather than up to the announced length: a stream cut short (Ogg) does
    // not know its length, and says SF_COUNT_MAX.
    std::vector<float> interleaved;
    sf_count_t frames = 0;
    for (;;)
    {
        constexpr sf_count_t chunk = 1 << 16;
        interleaved.resize (static_cast<size_t> ((frames + chunk) * info.channels));
        const auto count = sf_readf_float (file.get(), interleaved.data() + frames * info.channels, chunk);
        if (count < 0)
        {
            error = "cannot read the samples of " + name;
            return false;
        }
        frames += count;
        // A short count marks the end. A file of exactly 65536 frames fills the first chunk and
        // ends with a second read of 0.
        if (count < chunk)
            break;
        if (frames > limit)
        {
            error = name + " has no usable audio (channels, rate or length out of range)";
            return false;
        }
    }

    // An unknown length counts as 0 here, and the -1 of announcedFrames loses against it, so
    // neither raises a warning. A header that announces 48000 frames with 30000 read does, yet
    // decoding still succeeds.
    const auto announced = std::max (info.frames == SF_COUNT_MAX ? 0 : info.frames, announcedFrames (bytes));
    if (frames < announced)
        warning = name + " is cut short: its header announces " + std::to_string (announced) +
                  " frames, it holds " + std::to_string (frames) + "; only those are used";

    out.sampleRate = info.samplerate;
    out.samples.setSize (info.channels, static_cast<int> (frames));
    for (int c = 0; c < info.channels; ++c)
    {
        auto* channel = out.samples.getWritePointer (c);
        // Frames lie one after another with their channels side by side: in stereo, frame 3 of
        // channel 1 is at 3 * 2 + 1 = 7.
        for (sf_count_t i = 0; i < frames; ++i)
            channel[i] = interleaved[static_cast<size_t> (i * info.channels + c)];
    }
    return true;
}

bool AudioCodec::encode (const juce::AudioBuffer<float>& samples, double sampleRate,
                         const AudioFormat& format, std::vector<unsigned char>& bytes, std::string& error)
{
    // Emptied first, so nothing of an earlier result remains. After a failure it may hold part of
    // a file.
    bytes.clear();
    MemoryFile memory;
    memory.bytes = &bytes;
    auto io = MemoryFile::functions();
    SF_INFO info{};
    info.samplerate = static_cast<int> (sampleRate);
    info.channels = samples.getNumChannels();
    info.format = format.code();

    SoundFile file (sf_open_virtual (&io, SFM_WRITE, &info, &memory));
    if (file == nullptr)
    {
        // No handle exists after a failed open, and sf_strerror takes null to mean the error of
        // that open.
        error = std::string ("cannot encode ") + format.description() + ": " + sf_strerror (nullptr);
        return false;
    }

    // No PEAK chunk: it carries a time stamp, and the same render should give the same bytes.
    sf_command (file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Samples beyond full scale are held at the limit instead of wrapping round when they become
    // integers.
    sf_command (file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const int channels = samples.getNumChannels();
    constexpr int chunk = 4096;
    std::vector<float> interleaved (static_cast<size_t> (chunk * channels));
    for (int start = 0; start < samples.getNumSamples(); start += chunk)
    {
        // The last block may be shorter: 10000 samples go out as 4096, 4096 and 1808.
        const int n = std::min (chunk, samples.getNumSamples() - start);
        for (int c = 0; c < channels; ++c)
        {
            const auto* channel = samples.getReadPointer (c, start);
            for (int i = 0; i < n; ++i)
                interleaved[static_cast<size_t> (i * channels + c)] = channel[i];
        }
        if (sf_writef_float (file.get(), interleaved.data(), n) != n)
        {
            error = std::string ("cannot encode ") + format.description() + ": " + sf_strerror (file.get());
            return false;
        }
    }

    // Closed by hand because closing completes the header and can fail, and the deleter would drop
    // that result. release() keeps the deleter from closing the file a second time.
    if (sf_close (file.release()) != 0)
    {
        error = std::string ("cannot finish ") + format.description();
        return false;
    }
    return true;
}
} // namespace zarvo::cli
