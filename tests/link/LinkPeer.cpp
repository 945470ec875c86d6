// A second process for the link tests: joins the region named on the command line as track NAME,
// publishes parameters, a 1 kHz sine and its capture like a playing instance, tells the instance
// called "alpha" what it read of it, and leaves when asked. Asked to stall, it opens a write of its
// spectra, status and parameters and never finishes it, as a process killed mid-write leaves them.
//
//   link-peer REGION NAME      exit status 0: asked to quit; 2: no slot; 3: nobody asked in time
#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int kQuit = 2000;
constexpr int kReport = 2001;
constexpr int kStall = 2002;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using namespace kelto::link;

/** Sends alpha the sum of its parameter values once it has read them. */
bool reportToAlpha (LinkMember& member)
{
    auto& bus = *member.getBus();
    for (const auto& info : bus.listLiveSlots (kelto::platform::linkClockMicros()))
    {
        ParameterBlock parameters{};
        if (info.slot == member.getSlot() || info.name != "alpha" ||
            !bus.readParameters (info.slot, parameters))
            continue;

        float sum = 0.0f;
        for (int i = 0; i < parameters.count; ++i)
            sum += parameters.values[i];
        const LinkCommand report{kReport, member.getSlot(), sum,
                                 static_cast<std::uint32_t> (member.getToken())};
        return parameters.count > 0 && bus.pushCommand (info.slot, report);
    }
    return false;
}
/** Leaves the three sequenced blocks of the slot odd, "being written", and stops publishing. */
[[noreturn]] void stallMidWrite (const std::string& region, int slot)
{
    kelto::platform::SharedMemory raw;
    if (raw.open (region, kRegionSize) == kelto::platform::SharedMemory::Outcome::opened)
    {
        auto& record = *reinterpret_cast<SlotRecord*> (static_cast<std::uint8_t*> (raw.data()) + kHeaderSize
                                                       + static_cast<std::size_t> (slot) * kSlotSize);
        record.spectraSequence |= 1;
        record.statusSequence |= 1;
        record.parameterSequence |= 1;
        std::atomic_thread_fence (std::memory_order_seq_cst);
    }
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 1;

    LinkMember member;
    if (!member.open (LinkBus::open (argv[1])))
        return 2;

    member.setSampleRate (kRate);
    member.publishTrackName (juce::String::fromUTF8 (argv[2]), false);
    const float parameters[] = {0.25f, 0.5f, 0.75f, 1.0f};
    member.publishParameters (4, 0xC0FFEE, parameters);

    std::vector<float> sine (kBlock);
    const float* channels[] = {sine.data()};
    bool reported = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    for (std::int64_t position = 0; std::chrono::steady_clock::now() < deadline; position += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            sine[static_cast<size_t> (i)] =
                0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * 1000.0 *
                                                     static_cast<double> (position + i) / kRate));
        member.publishStream (LinkMember::kPreStream, channels, 1, kBlock);
        member.publishStream (LinkMember::kPostStream, channels, 1, kBlock);
        member.markStreamSilent (LinkMember::kSidechainStream);
        member.publishCapture (sine.data(), kBlock, position, kelto::platform::linkClockMicros());
        member.publishBlock (kBlock);
        member.heartbeat();

        reported = reported || reportToAlpha (member);
        while (auto command = member.popCommand())
        {
            if (command->code == kQuit)
                return 0;
            if (command->code == kStall)
                stallMidWrite (argv[1], member.getSlot());
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return 3;
}
