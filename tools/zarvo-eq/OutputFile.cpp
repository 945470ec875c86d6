/*
 * Writes a finished block of bytes to a path or the standard output without leaving a half-written
 * regular file behind. kind sorts the destination, and check and write each ask it anew, so write
 * does not rely on an earlier check. A regular or absent file goes through writeReplacing: missing
 * folders, a temporary file, then a rename. Devices, pipes and "-" go through writeDirectly. Both
 * paths share writeAll, which reports an interruption as EINTR so that the callers can word it
 * differently from a failed write.
 */
#include "OutputFile.h"

#include "Interruption.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvo::cli
{
namespace
{
constexpr int kPollMilliseconds = 100;

// A link is followed to the regular file it names, so that replacing the file keeps the link.
std::string replacedTarget (const std::string& path)
{
    struct stat info
    {
    };
    char buffer[PATH_MAX];
    // lstat looks at the link itself, where stat would already look through it. If realpath cannot
    // resolve the link, the path is returned unchanged.
    if (::lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode) &&
        ::realpath (path.c_str(), buffer) != nullptr)
        return buffer;
    return path;
}

// Makes a folder only for a name that a slash follows: "a/b/" below /out gives /out/a and then
// /out/a/b, while text after the last slash is ignored. On failure errno still holds the cause for
// the caller's message.
bool makeFolders (const std::string& base, const std::string& missingBelow)
{
    std::string folder = base;
    size_t start = 0;
    for (size_t slash = missingBelow.find ('/'); slash != std::string::npos;
         start = slash + 1, slash = missingBelow.find ('/', start))
    {
        folder += "/" + missingBelow.substr (start, slash - start);
        // EEXIST is accepted because another process may have made the folder in the meantime.
        if (::mkdir (folder.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Writes everything, waiting for a slow reader without ever blocking where no signal reaches:
// a pipe takes PIPE_BUF bytes at once whenever poll says it is writable.
bool writeAll (int descriptor, const std::vector<unsigned char>& bytes, int& error)
{
    struct stat info
    {
    };
    // Regular files take up to 1 MiB at a time. Everything else, including a descriptor fstat
    // cannot describe, gets PIPE_BUF at most: with 4096, 10000 bytes go out as 4096, 4096 and
    // 1808.
    const size_t chunk = ::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) ? 1 << 20 : PIPE_BUF;
    for (size_t done = 0; done < bytes.size();)
    {
        pollfd wait{descriptor, POLLOUT, 0};
        // The timeout brings the loop back at least every 100 ms to look for a signal, even when
        // the reader takes nothing.
        const int ready = ::poll (&wait, 1, kPollMilliseconds);
        if (Interruption::requested())
        {
            error = EINTR;
            return false;
        }
        // A timeout or an interrupted poll only means trying again. Any other poll failure falls
        // through to write, whose own errno is then reported.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;

        const auto count = ::write (descriptor, bytes.data() + done, std::min (chunk, bytes.size() - done));
        if (count < 0)
        {
            // A real EINTR is retried here, so an EINTR handed to the caller by this function
            // stands only for a requested stop.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = errno;
            return false;
        }
        // write may take fewer bytes than offered; the next round continues after those it took.
        done += static_cast<size_t> (count);
    }
    return true;
}
} // namespace

OutputFile::OutputFile (const std::string& path) : file (path, FilePath::Direction::out) {}

OutputFile::Kind OutputFile::kind (std::string& reason) const
{
    struct stat info
    {
    };
    if (file.isStream())
    {
        if (::isatty (STDOUT_FILENO) != 0)
        {
            reason = "it is a terminal; redirect it to a file or a pipe";
            return Kind::refused;
        }
        return Kind::stream;
    }

    // stat follows links, so a link to a regular file counts as replaceable. A path that stat
    // cannot reach counts as one too, and the later steps report what is wrong with it.
    if (::stat (file.path().c_str(), &info) != 0 || S_ISREG (info.st_mode))
        return Kind::replaceable;
    if (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode))
        return Kind::stream;

    reason = S_ISDIR (info.st_mode)
                 ? "it is a folder"
                 : "it is a special file (only regular files, character devices and pipes are written)";
    return Kind::refused;
}

// The file sits in the target's own folder because rename works only within one file system. The
// process ID keeps two running commands apart: for mix.wav and process 4242 the name is
// .mix.wav.partial-4242.
std::string OutputFile::temporaryFor (const std::string& target) const
{
    const FilePath targetPath (target, FilePath::Direction::out);
    return targetPath.folder() + "/." + targetPath.fileName() + ".partial-" + std::to_string (::getpid());
}

bool OutputFile::check (std::string& error) const
{
    std::string reason;
    const auto outputKind = kind (reason);
    if (outputKind == Kind::refused)
    {
        error = "cannot write " + file.shown() + ": " + reason;
        return false;
    }

    if (outputKind == Kind::stream)
    {
        if (file.isStream() || ::access (file.path().c_str(), W_OK) == 0)
            return true;
        error = "cannot write " + file.shown() + ": " + describeFileError (errno);
        return false;
    }
    return checkFolder (error);
}

bool OutputFile::checkFolder (std::string& error) const
{
    const auto target = replacedTarget (file.path());
    const FilePath targetPath (target, FilePath::Direction::out);
    std::string missingBelow;
    const auto base = targetPath.nearestExisting (missingBelow);

    struct stat info
    {
    };
    // The nearest existing part of the path may be a file, below which nothing can be created.
    if (::stat (base.c_str(), &info) != 0 || !S_ISDIR (info.st_mode))
    {
        error = "cannot write " + file.shown() + ": " + base + " is not a folder";
        return false;
    }

    // With folders still missing there is no place for a trial file, so only the right to create
    // entries in the base is asked for, and nothing is made yet.
    if (!missingBelow.empty())
    {
        if (::access (base.c_str(), W_OK | X_OK) == 0)
            return true;
        error = "cannot create a folder in " + base + " for " + file.shown() + ": " + describeFileError (errno);
        return false;
    }

    // rename needs rights on the folder, not on the file it replaces, so without this test a
    // read-only file would be replaced all the same.
    if (::access (target.c_str(), F_OK) == 0 && ::access (target.c_str(), W_OK) != 0)
    {
        error = "cannot write " + file.shown() + ": it is read-only";
        return false;
    }

    // Only trying tells for sure (permissions, a read-only mount, a file system that takes no
    // new files): create the temporary file the write will use, and remove it again.
    const auto probe = temporaryFor (target);
    // O_EXCL refuses a name that already exists, so the trial never opens, and then removes,
    // somebody else's file.
    const int descriptor = ::open (probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        error = "cannot write " + file.shown() + ": " + describeFileError (errno);
        return false;
    }
    ::close (descriptor);
    ::unlink (probe.c_str());
    return true;
}

bool OutputFile::write (const std::vector<unsigned char>& bytes, std::string& error) const
{
    std::string reason;
    switch (kind (reason))
    {
    case Kind::replaceable:
        return writeReplacing (bytes, error);
    case Kind::stream:
        return writeDirectly (bytes, error);
    case Kind::refused:
        break;
    }
    error = "cannot write " + file.shown() + ": " + reason;
    return false;
}

bool OutputFile::writeReplacing (const std::vector<unsigned char>& bytes, std::string& error) const
{
    const auto target = replacedTarget (file.path());
    const FilePath targetPath (target, FilePath::Direction::out);
    std::string missingBelow;
    const auto base = targetPath.nearestExisting (missingBelow);
    if (!makeFolders (base, missingBelow))
    {
        error = "cannot create the folder of " + file.shown() + ": " + describeFileError (errno);
        return false;
    }

    const auto temporary = temporaryFor (target);
    // The umask narrows 0666, which gives a new output the usual permissions. O_EXCL makes a
    // leftover file of the same name an error instead of overwriting it.
    const int descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int failure = descriptor < 0 ? errno : 0;
    if (descriptor >= 0)
    {
        // A replaced file keeps its permissions, as it would when written in place.
        struct stat existing
        {
        };
        if (::stat (target.c_str(), &existing) == 0)
            ::fchmod (descriptor, existing.st_mode & 07777);

        const bool written = writeAll (descriptor, bytes, failure);
        // close can be the first call to report a failed write. Its error counts only when
        // writeAll succeeded, so the earlier cause is not overwritten.
        if (::close (descriptor) != 0 && written)
            failure = errno;
        if (written && failure == 0 && ::rename (temporary.c_str(), target.c_str()) == 0)
            return true;
        // failure is still 0 here only if rename failed. errno has to be saved before unlink can
        // change it.
        if (failure == 0)
            failure = errno;
        ::unlink (temporary.c_str());
    }

    error = failure == EINTR ? "interrupted while writing " + file.shown()
                             : "cannot write " + file.shown() + ": " + describeFileError (failure);
    return false;
}

bool OutputFile::writeDirectly (const std::vector<unsigned char>& bytes, std::string& error) const
{
    int descriptor = STDOUT_FILENO;
    if (!file.isStream())
    {
        // A FIFO opens for writing only once a reader is there; wait for one where a signal can
        // still stop the command.
        while ((descriptor = ::open (file.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               errno == ENXIO && !Interruption::requested())
            std::this_thread::sleep_for (std::chrono::milliseconds (kPollMilliseconds));
        // Reached with no descriptor either after a signal during the wait or after an error other
        // than ENXIO, the code for a FIFO without a reader.
        if (descriptor < 0)
        {
            error = Interruption::requested() ? "interrupted while waiting for a reader of " + file.shown()
                                              : "cannot write " + file.shown() + ": " + describeFileError (errno);
            return false;
        }
        ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    }

    int failure = 0;
    const bool written = writeAll (descriptor, bytes, failure);
    // The standard output belongs to the process and stays open; only a descriptor opened above is
    // closed.
    if (descriptor != STDOUT_FILENO)
        ::close (descriptor);
    if (written)
        return true;

    error = failure == EINTR ? "interrupted while writing " + file.shown()
                             : "cannot write " + file.shown() + ": " + describeFileError (failure);
    return false;
}
} // namespace zarvo::cli
