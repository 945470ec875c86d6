/*
 * Replaces the process's malloc family and two pthread mutex functions with versions that note the
 * call and then forward it to the C library. Constructing an audit records the executable address
 * ranges of loaded objects whose path starts with the given prefix, and arm opens counting for the
 * calling thread. A noted call walks the stack and goes to the plug-in's tally if a frame lies in
 * a recorded range, otherwise to the host's. Ranges and tallies are globals: a new audit replaces
 * the ranges, while the tallies keep adding up across audits and arm/disarm pairs.
 */
#include "AudioThreadAudit.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <new>
#include <pthread.h>

namespace
{
struct AddressRange
{
    std::uintptr_t start = 0, end = 0;
};

// Fixed storage: the interposed functions below must not allocate to find out who called them.
std::array<AddressRange, 32> pluginCode;
std::atomic<int> pluginRangeCount { 0 };

thread_local bool armed = false;
// Set while note walks the stack, so that an allocation or lock made by the walk itself is neither
// counted nor sent into endless recursion.
thread_local bool inside = false;
AudioThreadAudit::Counts counts;

bool isPluginAddress (std::uintptr_t address)
{
    // The acquire pairs with the release store in collectRanges: entries below n are fully written
    // by the time they are read here.
    const int n = pluginRangeCount.load (std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (address >= pluginCode[static_cast<size_t> (i)].start && address < pluginCode[static_cast<size_t> (i)].end)
            return true;
    return false;
}

bool pluginIsOnTheStack()
{
    // Only the innermost 96 frames are examined; a plug-in frame further out leaves the event with
    // the host.
    void* frames[96];
    const int depth = backtrace (frames, 96);
    for (int i = 0; i < depth; ++i)
        if (isPluginAddress (reinterpret_cast<std::uintptr_t> (frames[i])))
            return true;
    return false;
}

enum class Event
{
    allocation,
    lock
};

void note (Event event)
{
    if (!armed || inside)
        return;
    inside = true;
    const bool plugin = pluginIsOnTheStack();
    auto& counter = event == Event::allocation ? (plugin ? counts.pluginAllocations : counts.hostAllocations)
                                               : (plugin ? counts.pluginLocks : counts.hostLocks);
    ++counter;
    inside = false;
}

// Returning 0 keeps dl_iterate_phdr going, so a bundle prefix can match several objects.
int collectRanges (dl_phdr_info* info, size_t, void* data)
{
    const auto& prefix = *static_cast<const juce::String*> (data);
    if (info->dlpi_name == nullptr || !juce::String (info->dlpi_name).startsWith (prefix))
        return 0;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& header = info->dlpi_phdr[i];
        const int n = pluginRangeCount.load();
        // Return addresses lie in executable segments, so data segments are left out. Once the
        // array is full, further segments are ignored.
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0 && n < static_cast<int> (pluginCode.size()))
        {
            // Segment addresses are relative to the load base: base 0x700000, p_vaddr 0x1000 and
            // p_memsz 0x500 give 0x701000 up to, not including, 0x701500.
            pluginCode[static_cast<size_t> (n)] = { info->dlpi_addr + header.p_vaddr,
                                                    info->dlpi_addr + header.p_vaddr + header.p_memsz };
            pluginRangeCount.store (n + 1, std::memory_order_release);
        }
    }
    return 0;
}

// RTLD_NEXT skips this executable's own definition, which would otherwise call itself. Threads
// racing here look up the same name and store the same pointer.
template <typename Function>
Function resolve (std::atomic<Function>& cache, const char* name)
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }
    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
std::atomic<MutexFunction> realLock { nullptr }, realTryLock { nullptr };
} // namespace

//==============================================================================
extern "C"
{
// glibc's own entry points need no dlsym lookup, which could itself allocate and re-enter these
// wrappers.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    note (Event::allocation);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    note (Event::allocation);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    note (Event::allocation);
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note (Event::allocation);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    *out = memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    note (Event::lock);
    return resolve (realLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    note (Event::lock);
    return resolve (realTryLock, "pthread_mutex_trylock") (mutex);
}
}

// operator new ends in malloc above, but a plug-in that calls it from a shared C++ runtime would
// have that runtime, not itself, as malloc's caller: the stack walk sees through that either way.

//==============================================================================
AudioThreadAudit::AudioThreadAudit (const juce::String& pluginPath)
{
    pluginRangeCount.store (0);
    juce::String prefix = pluginPath;
    dl_iterate_phdr (collectRanges, &prefix);

    // The first backtrace loads the unwinder, which allocates: get that done before arming.
    void* frames[4];
    backtrace (frames, 4);
}

void AudioThreadAudit::arm() { armed = true; }
void AudioThreadAudit::disarm() { armed = false; }
// The leading :: reaches the file's tallies; a bare counts would name this method.
AudioThreadAudit::Counts AudioThreadAudit::counts() const { return ::counts; }
bool AudioThreadAudit::foundPlugin() const noexcept { return pluginRangeCount.load() > 0; }
