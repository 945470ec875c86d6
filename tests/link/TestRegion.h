#pragma once

#include "link/LinkBus.h"
#include "link/LinkLayout.h"
#include "platform/SharedMemory.h"

#include <memory>
#include <string>

namespace zarvo::test
{
/** A private link region for one test: a name no other test or running host uses, removed again at
    the end, and a raw view of its bytes for planting values the way another process could. */
class TestRegion
{
public:
    TestRegion();
    ~TestRegion();

    const std::string& name() const noexcept { return regionName; }

    /** The process's bus for this region (shared by every member of the test). */
    std::shared_ptr<kelto::link::LinkBus> bus();

    /** The region through a mapping of its own, as another process sees it. Opens the region first
        through bus() so that it is initialised. */
    kelto::link::RegionHeader& header();
    kelto::link::SlotRecord& slot (int index);
    std::uint8_t* bytes();

    /** A fresh region name for tests that build their regions themselves. */
    static std::string uniqueName();

private:
    std::string regionName;
    std::shared_ptr<kelto::link::LinkBus> sharedBus;
    kelto::platform::SharedMemory raw;
};
} // namespace zarvo::test
