/*
 * Reads a file or standard input to its end through one loop that waits in short steps, so a
 * silent pipe cannot hold up an interruption for long. A named file is opened, checked and closed
 * again here, while standard input is left open. The bytes are complete only when reading returns
 * true, as a failure can leave part of the data behind.
 */
#include "InputFile.h"

#include "Interruption.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvo::cli
{
namespace
{
constexpr int kPollMilliseconds = 100;
} // namespace

InputFile::InputFile (const std::string& path, const std::string& what)
    : file (path, FilePath::Direction::in),
      described (what.empty() ? file.shown() : what + " " + file.shown())
{
}

bool InputFile::read (std::vector<unsigned char>& bytes, std::string& error) const
{
    if (file.isStream())
    {
        // A terminal would wait for typing instead of delivering audio, so it is refused before
        // the first read.
        if (::isatty (STDIN_FILENO) != 0)
        {
            error = "standard input is a terminal: pipe audio into it or name a file";
            return false;
        }
        return readFrom (STDIN_FILENO, bytes, error);
    }

    // Non-blocking open: a FIFO without a writer must not hold the command where no signal can
    // reach it.
    const int descriptor = ::open (file.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info
    {
    };
    if (descriptor < 0 || ::fstat (descriptor, &info) != 0 || S_ISDIR (info.st_mode))
    {
        error = "cannot read " + described + ": " + describeFileError (descriptor < 0 ? errno : EISDIR);
        if (descriptor >= 0)
            ::close (descriptor);
        return false;
    }

    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    const bool ok = readFrom (descriptor, bytes, error);
    ::close (descriptor);
    return ok;
}

bool InputFile::readFrom (int descriptor, std::vector<unsigned char>& bytes, std::string& error) const
{
    bytes.clear();
    unsigned char chunk[65536];
    for (;;)
    {
        pollfd wait{descriptor, POLLIN, 0};
        // Waking every 100 ms without data lets the loop look at the interruption flag; a wait
        // broken by a signal goes round the same way.
        const int ready = ::poll (&wait, 1, kPollMilliseconds);
        if (Interruption::requested())
        {
            error = "interrupted while reading " + described;
            return false;
        }
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;

        const auto count = ::read (descriptor, chunk, sizeof (chunk));
        // Zero bytes mean the end of the data, so an empty file succeeds with an empty result.
        if (count == 0)
            return true;
        if (count < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = "cannot read " + described + ": " + describeFileError (errno);
            return false;
        }
        bytes.insert (bytes.end(), chunk, chunk + count);
    }
}
} // namespace zarvo::cli
