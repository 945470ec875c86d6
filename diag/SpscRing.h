#pragma once

#include <algorithm>
#include <atomic>
#include <vector>

namespace kelto::diag
{
/** A single-producer single-consumer ring of trivially copyable items. Each side writes only its
    own position (an atomic store) and reads the other's; at most capacity − 1 items are held.
    The storage is allocated once at construction. */
template <typename Item>
class SpscRing
{
public:
    explicit SpscRing (int capacity) : items (static_cast<size_t> (capacity)), size (capacity) {}

    /** Producer: room for this many more items. */
    int freeSpace() const noexcept
    {
        const int read = readPosition.load (std::memory_order_acquire);
        const int write = writePosition.load (std::memory_order_relaxed);
        return read - write + (write >= read ? size : 0) - 1;
    }

    /** Consumer: items waiting. */
    int available() const noexcept
    {
        const int write = writePosition.load (std::memory_order_acquire);
        const int read = readPosition.load (std::memory_order_relaxed);
        return write - read + (write >= read ? 0 : size);
    }

    int capacity() const noexcept { return size; }

    /** Producer: appends all count items, or nothing when they do not fit. */
    bool push (const Item* source, int count) noexcept
    {
        if (count > freeSpace())
            return false;

        int write = writePosition.load (std::memory_order_relaxed);
        for (int i = 0; i < count; ++i)
        {
            items[static_cast<size_t> (write)] = source[i];
            write = write + 1 == size ? 0 : write + 1;
        }
        writePosition.store (write, std::memory_order_release);
        return true;
    }

    /** Consumer: hands the waiting items (at most limit) to consume in up to two contiguous runs
        around the end of the storage, then releases them. Returns how many were taken. */
    template <typename Consumer>
    int pop (int limit, Consumer&& consume)
    {
        const int count = std::min (available(), limit);
        const int read = readPosition.load (std::memory_order_relaxed);
        const int firstRun = std::min (count, size - read);
        if (firstRun > 0)
            consume (items.data() + read, firstRun);
        if (count > firstRun)
            consume (items.data(), count - firstRun);

        readPosition.store ((read + count) % size, std::memory_order_release);
        return count;
    }

private:
    std::vector<Item> items;
    int size;
    std::atomic<int> readPosition { 0 }, writePosition { 0 };
};
} // namespace kelto::diag
