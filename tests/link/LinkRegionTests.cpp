// Opening the shared region: a creator that is slow to finish its header, openers racing each
// other, regions of another layout (used by a live process: left alone; left behind by a dead one:
// replaced), objects other users could read or hold locked, and the region disappearing with its
// last user without ever splitting instances that are open at the same time.
#include "../ScopedEnvironment.h"
#include "TestRegion.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "platform/SharedMemory.h"
#include "plugin/KeltoProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelto::link;
using kelto::platform::linkClockMicros;
using kelto::platform::SharedMemory;
using zarvo::test::ScopedEnvironment;
using zarvo::test::TestRegion;

namespace
{
using Fill = std::function<void (RegionHeader&)>;

void completeHeader (RegionHeader& h)
{
    h.magic = kMagic;
    h.version = kLayoutVersion;
    h.slotSize = kSlotSize;
    h.totalSize = kRegionSize;
    h.nextInstanceNumber = 1;
    h.initialised = 1;
}

/** Leaves an object behind the way a process that died would: nobody holds it any more. */
void leaveObject (const std::string& name, std::size_t size, mode_t mode, const Fill& fill)
{
    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::fchmod (fd, mode), 0);
    ASSERT_EQ (::ftruncate (fd, static_cast<off_t> (size)), 0);
    if (size >= sizeof (RegionHeader))
    {
        void* p = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE (p, MAP_FAILED);
        fill (*static_cast<RegionHeader*> (p));
        ::munmap (p, size);
    }
    ::close (fd);
}

struct LayoutCase
{
    const char* what;
    Fill fill;
};

const LayoutCase otherLayouts[] = {
    {"another version",
     [] (RegionHeader& h)
     {
         completeHeader (h);
         h.version = 4;
     }},
    {"another magic",
     [] (RegionHeader& h)
     {
         completeHeader (h);
         h.magic = 0x51455641;
     }},
    {"another slot size",
     [] (RegionHeader& h)
     {
         completeHeader (h);
         h.slotSize = 300000;
     }},
    {"another total size",
     [] (RegionHeader& h)
     {
         completeHeader (h);
         h.totalSize = 1;
     }},
    {"initialised with another value",
     [] (RegionHeader& h)
     {
         completeHeader (h);
         h.initialised = 2;
     }},
};

bool isFreshRegion (const std::shared_ptr<LinkBus>& bus)
{
    LinkMember member;
    return member.open (bus) && member.getSlot() == 0;
}
} // namespace

TEST (LinkRegion, LastUserRemovesIt)
{
    const auto name = TestRegion::uniqueName();
    auto first = LinkBus::open (name);
    auto second = LinkBus::open (name);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (SharedMemory::exists (name));

    first.reset();
    EXPECT_TRUE (SharedMemory::exists (name));
    second.reset();
    EXPECT_FALSE (SharedMemory::exists (name));
}

TEST (LinkRegion, OpenerWaitsForASlowCreator)
{
    const auto name = TestRegion::uniqueName();
    SharedMemory creator;
    ASSERT_EQ (creator.open (name, kRegionSize), SharedMemory::Outcome::created);

    std::thread finishing (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            completeHeader (*static_cast<RegionHeader*> (creator.data()));
        });
    auto bus = LinkBus::open (name); // waits up to about a second for the header
    finishing.join();

    ASSERT_NE (bus, nullptr);
    LinkMember member;
    EXPECT_TRUE (member.open (bus));
}

TEST (LinkRegion, RacingOpenersMeet)
{
    const auto name = TestRegion::uniqueName();
    constexpr int kOpeners = 4;
    std::atomic<int> arrived{0}, joined{0};
    std::vector<int> seen (kOpeners, 0);
    std::vector<std::thread> openers;

    for (int i = 0; i < kOpeners; ++i)
        openers.emplace_back (
            [&, i]
            {
                ++arrived;
                while (arrived.load() < kOpeners)
                    std::this_thread::yield();

                auto bus = LinkBus::open (name);
                LinkMember member;
                if (bus == nullptr || !member.open (bus))
                    return;

                ++joined;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                while (joined.load() < kOpeners && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                seen[static_cast<size_t> (i)] =
                    static_cast<int> (bus->listLiveSlots (linkClockMicros()).size());

                ++arrived; // leave only when everyone has looked
                while (arrived.load() < 2 * kOpeners && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            });
    for (auto& t : openers)
        t.join();

    EXPECT_EQ (joined.load(), kOpeners);
    for (int count : seen)
        EXPECT_EQ (count, kOpeners);
    EXPECT_FALSE (SharedMemory::exists (name));
}

TEST (LinkRegion, AnotherLayoutInUseIsLeftAlone)
{
    for (const auto& c : otherLayouts)
    {
        SCOPED_TRACE (c.what);
        const auto name = TestRegion::uniqueName();
        SharedMemory otherBuild;
        ASSERT_EQ (otherBuild.open (name, kRegionSize), SharedMemory::Outcome::created);
        auto& header = *static_cast<RegionHeader*> (otherBuild.data());
        c.fill (header);
        const RegionHeader before = header;

        EXPECT_EQ (LinkBus::open (name), nullptr);
        EXPECT_EQ (std::memcmp (&header, &before, sizeof (header)), 0);
        EXPECT_TRUE (SharedMemory::exists (name));

        otherBuild.close();
        EXPECT_FALSE (SharedMemory::exists (name));
    }
}

TEST (LinkRegion, ThePluginCarriesOnAloneBesideAnIncompatibleRegion)
{
    const auto name = TestRegion::uniqueName();
    SharedMemory otherBuild;
    ASSERT_EQ (otherBuild.open (name, kRegionSize), SharedMemory::Outcome::created);
    otherLayouts[0].fill (*static_cast<RegionHeader*> (otherBuild.data()));

    // Through the process-wide path, which then stops trying this name.
    EXPECT_EQ (LinkBus::shared (name), nullptr);
    LinkMember member;
    EXPECT_FALSE (member.open (LinkBus::shared (name)));
    EXPECT_FALSE (member.isActive());
    member.publishBlock (512);
    member.publishTrackName ("alone", false);
    EXPECT_EQ (member.getBus(), nullptr);
}

TEST (LinkRegion, ACreatorThatNeverFinishesIsGivenUpOn)
{
    const auto name = TestRegion::uniqueName();
    SharedMemory stuck;
    ASSERT_EQ (stuck.open (name, kRegionSize), SharedMemory::Outcome::created);
    EXPECT_EQ (LinkBus::open (name), nullptr); // two attempts of about a second each
    EXPECT_TRUE (SharedMemory::exists (name)) << "its creator still holds it";
}

TEST (LinkRegion, RegionsLeftBehindAreReplaced)
{
    struct Case
    {
        const char* what;
        std::size_t size;
        Fill fill;
    };
    std::vector<Case> cases = {
        {"a compatible region, reused", kRegionSize, completeHeader},
        {"a creator that died before its header was done", kRegionSize, [] (RegionHeader&) {}},
        {"a creator that died before sizing it", 0, [] (RegionHeader&) {}},
        {"an object of another size", 4096, completeHeader},
    };
    for (const auto& layout : otherLayouts)
        cases.push_back ({layout.what, kRegionSize, layout.fill});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = TestRegion::uniqueName();
        leaveObject (name, c.size, 0600, c.fill);

        auto bus = LinkBus::open (name);
        ASSERT_NE (bus, nullptr);
        EXPECT_TRUE (isFreshRegion (bus));
        bus.reset();
        EXPECT_FALSE (SharedMemory::exists (name));
    }
}

TEST (LinkRegion, ObjectsOthersCouldReadAreRefused)
{
    const auto name = TestRegion::uniqueName();
    leaveObject (name, kRegionSize, 0644, completeHeader);

    EXPECT_EQ (LinkBus::open (name), nullptr);
    EXPECT_TRUE (SharedMemory::exists (name)) << "not ours to remove";
    SharedMemory::remove (name);
}

// Another local user can create the region's name before us, give it to everyone and hold a lock on
// it. A host loading the plug-in must neither wait for that lock nor use the region.
TEST (LinkRegion, ForeignRegionHeldLockedDoesNotHoldUpLoading)
{
    const auto name = TestRegion::uniqueName();
    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE (fd, 0);
    const auto cleanUp = [&]
    {
        ::close (fd);
        SharedMemory::remove (name);
    };
    if (::fchown (fd, 4242, 4242) != 0)
    {
        cleanUp();
        GTEST_SKIP() << "giving the region to another user needs root";
    }
    ASSERT_EQ (::fchmod (fd, 0666), 0);
    ASSERT_EQ (::ftruncate (fd, static_cast<off_t> (kRegionSize)), 0);
    void* mapped = ::mmap (nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE (mapped, MAP_FAILED);
    completeHeader (*static_cast<RegionHeader*> (mapped)); // a region we could use, but for its owner
    ::munmap (mapped, kRegionSize);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    // Should loading wait for the lock after all, the lock goes after three seconds so that the
    // test ends with a failure rather than hanging.
    std::atomic<bool> loaded{false};
    std::thread release ([&]
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (!loaded.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ::flock (fd, LOCK_UN);
    });

    const auto start = std::chrono::steady_clock::now();
    {
        ScopedEnvironment region ("KELTO_LINK_NAME", name);
        kelto::KeltoProcessor processor;
        loaded = true;
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (waited).count(), 1000);
        EXPECT_FALSE (processor.isLinked());
    }
    release.join();

    struct stat info {};
    ASSERT_EQ (::fstat (fd, &info), 0);
    EXPECT_EQ (info.st_uid, 4242u) << "not ours to change";
    EXPECT_TRUE (SharedMemory::exists (name)) << "not ours to remove";
    cleanUp();
}

TEST (LinkRegion, UsersComingAndGoingNeverSplit)
{
    // Each thread keeps joining and leaving. Whenever another thread stayed joined for the whole of a
    // look at the region, the look must find it: an opener never ends up on a region that its last
    // user was removing while others already use a new one.
    const auto name = TestRegion::uniqueName();
    constexpr int kThreads = 3;
    constexpr int kRounds = 150;
    std::array<std::atomic<int>, kThreads> joinedAs{};
    std::atomic<int> missed{0}, failedOpens{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int round = 1; round <= kRounds; ++round)
                {
                    auto bus = LinkBus::open (name);
                    LinkMember member;
                    if (bus == nullptr || !member.open (bus))
                    {
                        ++failedOpens;
                        continue;
                    }
                    const auto label = juce::String (t) + ":" + juce::String (round);
                    member.publishTrackName (label, false);
                    joinedAs[static_cast<size_t> (t)].store (round);

                    for (int other = 0; other < kThreads; ++other)
                    {
                        if (other == t)
                            continue;
                        const int before = joinedAs[static_cast<size_t> (other)].load();
                        bool found = false;
                        for (const auto& info : bus->listLiveSlots (linkClockMicros()))
                            found = found || info.name == juce::String (other) + ":" + juce::String (before);
                        const int after = joinedAs[static_cast<size_t> (other)].load();
                        if (before > 0 && before == after && !found)
                            ++missed;
                    }

                    joinedAs[static_cast<size_t> (t)].store (0);
                }
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failedOpens.load(), 0);
    EXPECT_EQ (missed.load(), 0);
    EXPECT_FALSE (SharedMemory::exists (name));
}
