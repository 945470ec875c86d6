/*
 * Gives a test a uniquely named region that its first user opens and its destructor removes;
 * header() and slot() are offsets into the raw mapping, which is opened only after the bus.
 */
#include "TestRegion.h"

#include <atomic>

#include <unistd.h>

namespace zarvo::test
{
using namespace kelto::link;

TestRegion::TestRegion() : regionName (uniqueName()) {}

TestRegion::~TestRegion()
{
    // Both holds on the region are given up before its name is removed.
    raw.close();
    sharedBus.reset();
    kelto::platform::SharedMemory::remove (regionName);
}

std::string TestRegion::uniqueName()
{
    // The process id separates test processes running in parallel, the atomic counter the regions
    // within one.
    static std::atomic<int> counter{0};
    return "/zarvo-test-" + std::to_string (::getpid()) + "-" + std::to_string (++counter);
}

std::shared_ptr<LinkBus> TestRegion::bus()
{
    if (sharedBus == nullptr)
        sharedBus = LinkBus::shared (regionName);
    return sharedBus;
}

std::uint8_t* TestRegion::bytes()
{
    if (!raw.isOpen())
    {
        bus();
        raw.open (regionName, kRegionSize);
    }
    return static_cast<std::uint8_t*> (raw.data());
}

RegionHeader& TestRegion::header()
{
    return *reinterpret_cast<RegionHeader*> (bytes());
}

SlotRecord& TestRegion::slot (int index)
{
    return *reinterpret_cast<SlotRecord*> (bytes() + kHeaderSize +
                                           static_cast<std::size_t> (index) * kSlotSize);
}
} // namespace zarvo::test
