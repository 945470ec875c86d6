#pragma once

#include <cstddef>
#include <string>

namespace kelto::platform
{
/** A named block of shared memory that processes of the same user on this machine map together
    (POSIX shm_open + ftruncate + mmap, mode 0600).

    The first process creates the object exclusively and sees it zero-filled; later ones open the
    existing object after checking its owner, permissions and size, before they lock anything.
    Every user holds a shared advisory lock on the object while it has it mapped, and the last one
    to close it removes the name, so the block goes away with its last user. (One left behind by a
    process that died is found and taken over, or replaced, by the next user.)
    A process that finds the name gone or replaced after taking its lock starts over, so it never
    ends up alone on an object nobody else can find any more. No call waits for a lock: one that
    stays taken makes open fail within about a tenth of a second.

    Not thread-safe: one owner opens, uses and closes it. */
class SharedMemory
{
public:
    enum class Outcome
    {
        created, //< this call made the object; its content is all zeros
        opened,  //< the object existed; its content is whatever its users left in it
        failed   //< no mapping (bad name, no permission, foreign owner, size mismatch, a lock that
                 //< stays taken, no memory)
    };

    SharedMemory() = default;
    ~SharedMemory();

    SharedMemory (const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    /** Creates or opens the object called name (which starts with "/") and maps size bytes of it
        for reading and writing. An object that exists with size 0 is one whose creator has not
        sized it yet: this waits for the size up to about one second. Another user's object, or
        one others may read, fails at once. */
    Outcome open (const std::string& name, std::size_t size);

    /** Unmaps the block; removes the name too when no other process holds the object. */
    void close();

    bool isOpen() const noexcept { return address != nullptr; }
    void* data() const noexcept { return address; }
    std::size_t size() const noexcept { return mappedSize; }
    const std::string& name() const noexcept { return objectName; }

    /** Removes the name at once, whoever holds the object (for clearing up after tests). */
    static bool remove (const std::string& name);

    /** True when an object of that name exists. */
    static bool exists (const std::string& name);

private:
    enum class Step
    {
        done,
        again,
        failed
    };

    Step createExclusively (const std::string& name, std::size_t size);
    Step openExisting (const std::string& name, std::size_t size);
    bool lockAndCheckStillNamed (const std::string& name);
    bool waitForSize (std::size_t size);
    bool mapAll (std::size_t size);
    void releaseDescriptor (bool removeNameWhenLast);

    int descriptor = -1;
    void* address = nullptr;
    std::size_t mappedSize = 0;
    std::string objectName;
};
} // namespace kelto::platform
