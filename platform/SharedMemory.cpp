#include "SharedMemory.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelto::platform
{
namespace
{
constexpr mode_t kOwnerOnly = 0600;

// A creator sizes its object right after creating it; a second is far more than it needs.
constexpr int kSizeChecks = 200;
constexpr auto kSizeCheckInterval = std::chrono::milliseconds (5);

// Each round either finds the object or sees it vanish under a closing process; a handful of
// rounds only runs out when other processes keep creating and removing the name.
constexpr int kOpenRounds = 8;

// Of this user's processes only one that is removing the name holds the object exclusively, for
// the moment between its lock and its close. Anyone else holding it longer (root, or a process
// that kept a lock it took) is not waited for: a host must never hang while it loads the plug-in.
constexpr int kLockAttempts = 50;
constexpr auto kLockRetryInterval = std::chrono::milliseconds (2);

bool isValidName (const std::string& name)
{
    return name.size() > 1 && name.size() < 255 && name[0] == '/';
}

bool lockDescriptor (int fd, int operation)
{
    while (::flock (fd, operation) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

/** A shared lock, never waited for longer than kLockAttempts × kLockRetryInterval. */
bool lockSharedWithoutHanging (int fd)
{
    for (int attempt = 0; attempt < kLockAttempts; ++attempt)
    {
        if (lockDescriptor (fd, LOCK_SH | LOCK_NB))
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        std::this_thread::sleep_for (kLockRetryInterval);
    }
    return false;
}

bool sameObject (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the name still leads to the object behind fd: a closing process may have removed it
// (and another may have created a new one) between our shm_open and our lock.
bool nameLeadsTo (int fd, const std::string& name)
{
    struct stat held
    {
    };
    if (::fstat (fd, &held) != 0)
        return false;

    const int other = ::shm_open (name.c_str(), O_RDONLY, 0);
    if (other < 0)
        return false;

    struct stat named
    {
    };
    const bool same = ::fstat (other, &named) == 0 && sameObject (held, named);
    ::close (other); // flock locks belong to the open file description: this does not drop ours
    return same;
}

bool isOwnPrivateObject (const struct stat& info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0 && S_ISREG (info.st_mode);
}
} // namespace

SharedMemory::~SharedMemory()
{
    close();
}

SharedMemory::Outcome SharedMemory::open (const std::string& name, std::size_t size)
{
    close();
    if (!isValidName (name) || size == 0)
        return Outcome::failed;

    for (int round = 0; round < kOpenRounds; ++round)
    {
        const auto created = createExclusively (name, size);
        if (created == Step::done)
            return Outcome::created;
        if (created == Step::failed)
            return Outcome::failed;

        const auto opened = openExisting (name, size);
        if (opened == Step::done)
            return Outcome::opened;
        if (opened == Step::failed)
            return Outcome::failed;
    }
    return Outcome::failed;
}

SharedMemory::Step SharedMemory::createExclusively (const std::string& name, std::size_t size)
{
    descriptor = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, kOwnerOnly);
    if (descriptor < 0)
    {
        descriptor = -1;
        return errno == EEXIST ? Step::again : Step::failed;
    }

    objectName = name;
    // The umask may have taken bits away; the object must be exactly private to this user.
    if (::fchmod (descriptor, kOwnerOnly) == 0 && lockAndCheckStillNamed (name) &&
        ::ftruncate (descriptor, static_cast<off_t> (size)) == 0 && mapAll (size))
        return Step::done;

    releaseDescriptor (true);
    return Step::failed;
}

SharedMemory::Step SharedMemory::openExisting (const std::string& name, std::size_t size)
{
    descriptor = ::shm_open (name.c_str(), O_RDWR, 0);
    if (descriptor < 0)
    {
        descriptor = -1;
        return errno == ENOENT ? Step::again : Step::failed; // gone since our create attempt
    }

    objectName = name;

    // Owner and permissions first, from the descriptor alone: someone else's object is never
    // locked (its owner could hold a lock against us for ever), never used and never removed.
    struct stat info
    {
    };
    if (::fstat (descriptor, &info) != 0 || !isOwnPrivateObject (info))
    {
        releaseDescriptor (false);
        return Step::failed;
    }

    if (!waitForSize (size))
    {
        // Another layout's object, or a creator that died before sizing it: removed when nobody
        // else holds it, so that the caller's next attempt can start afresh.
        releaseDescriptor (true);
        return Step::failed;
    }

    if (!lockSharedWithoutHanging (descriptor))
    {
        releaseDescriptor (false);
        return Step::failed;
    }

    if (!nameLeadsTo (descriptor, name))
    {
        releaseDescriptor (false);
        return Step::again; // removed or replaced between our open and our lock
    }

    if (mapAll (size))
        return Step::done;

    releaseDescriptor (true);
    return Step::failed;
}

bool SharedMemory::lockAndCheckStillNamed (const std::string& name)
{
    return lockSharedWithoutHanging (descriptor) && nameLeadsTo (descriptor, name);
}

bool SharedMemory::waitForSize (std::size_t size)
{
    for (int check = 0; check < kSizeChecks; ++check)
    {
        struct stat info
        {
        };
        if (::fstat (descriptor, &info) != 0)
            return false;
        if (static_cast<std::size_t> (info.st_size) == size)
            return true;
        if (info.st_size != 0)
            return false; // another layout's object

        std::this_thread::sleep_for (kSizeCheckInterval);
    }
    return false;
}

bool SharedMemory::mapAll (std::size_t size)
{
    void* mapped = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED)
        return false;

    address = mapped;
    mappedSize = size;
    return true;
}

void SharedMemory::close()
{
    if (address != nullptr)
        ::munmap (address, mappedSize);
    address = nullptr;
    mappedSize = 0;
    releaseDescriptor (true);
}

void SharedMemory::releaseDescriptor (bool removeNameWhenLast)
{
    if (descriptor >= 0)
    {
        // Nobody else holds a shared lock exactly when an exclusive one is granted; the name is
        // removed only if it still leads to this object, never to a newer one of the same name.
        if (removeNameWhenLast && lockDescriptor (descriptor, LOCK_EX | LOCK_NB) &&
            nameLeadsTo (descriptor, objectName))
            ::shm_unlink (objectName.c_str());

        ::close (descriptor);
    }
    descriptor = -1;
    objectName.clear();
}

bool SharedMemory::remove (const std::string& name)
{
    return isValidName (name) && ::shm_unlink (name.c_str()) == 0;
}

bool SharedMemory::exists (const std::string& name)
{
    if (!isValidName (name))
        return false;

    const int fd = ::shm_open (name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return errno == EACCES; // there, but not ours
    ::close (fd);
    return true;
}
} // namespace kelto::platform
