// Two processes on one region: this test and a helper process (link-peer) see each other's names,
// parameters, spectra and capture, exchange commands, and the helper's slot is released when it
// leaves.
#include "TestRegion.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <unistd.h>

using namespace kelto::link;
using kelto::platform::linkClockMicros;
using zarvo::test::TestRegion;

namespace
{
// Both codes must equal those in the helper, which defines its own copies.
constexpr int kQuit = 2000;
constexpr int kReport = 2001;

// Maps a frequency to a spectrum point on a logarithmic scale from 10 Hz to 30 kHz. For 1000 Hz,
// log(100) / log(3000) is about 0.575, so the point lies 57.5 % of the way along. 30 kHz itself
// would give kSpectrumPoints, one past the end.
int pointOf (double frequency)
{
    return static_cast<int> (std::floor (kSpectrumPoints * std::log (frequency / 10.0) / std::log (3000.0)));
}

/** What this process has seen of the peer so far. */
struct PeerView
{
    int slot = -1;
    std::uint64_t owner = 0;
    bool otherProcess = false, parameters = false, spectrum = false, capture = false, report = false;

    bool complete() const { return otherProcess && parameters && spectrum && capture && report; }
};

// Called repeatedly. Findings from parameters down to the report stay true once seen, so they
// needn't hold in the same pass.
void look (LinkMember& alpha, PeerView& view)
{
    auto& bus = *alpha.getBus();
    for (const auto& info : bus.listLiveSlots (linkClockMicros()))
        if (info.name == "beta")
        {
            view.slot = info.slot;
            view.owner = info.owner;
            // The upper 32 bits of the owner token must hold the process id. The lower 32 identify
            // the sender of a command, as checked below.
            view.otherProcess = info.processId != static_cast<int> (::getpid()) &&
                                info.processId == static_cast<int> (info.owner >> 32);
        }
    if (view.slot < 0)
        return;

    ParameterBlock parameters{};
    view.parameters = view.parameters || (bus.readParameters (view.slot, parameters) &&
                                          parameters.count == 4 && parameters.layoutHash == 0xC0FFEE &&
                                          parameters.values[0] == 0.25f && parameters.values[3] == 1.0f);

    SpectraBlock spectra{};
    // A sine of amplitude 0.5 peaks at 20 * log10(0.5) = -6.02 dB, and 1 dB either way is allowed.
    view.spectrum = view.spectrum || (bus.readSpectra (view.slot, spectra) && spectra.publication > 0 &&
                                      std::abs (spectra.post[pointOf (1000.0)] + 6.02f) < 1.0f &&
                                      spectra.sidechainPresent == 0);

    CaptureSnapshot capture;
    // The peer counts host positions from 0 in blocks of 512, just as its capture grows, so both
    // positions must agree.
    view.capture =
        view.capture || (alpha.sourceStream (view.slot).readLatest (capture) && capture.hasRecord &&
                         capture.sampleRate == 48000 && capture.recordSampleCount == 512 &&
                         capture.recordHostPosition == capture.recordWritePosition);

    // The peer sends the sum of alpha's parameters, 0.1 + 0.2 + 0.3 = 0.6, with a tolerance for
    // float rounding.
    while (auto command = alpha.popCommand())
        view.report = view.report || (command->code == kReport && command->index == view.slot &&
                                      std::abs (command->value - 0.6f) < 1e-5f &&
                                      command->sender == static_cast<std::uint32_t> (view.owner));
}
} // namespace

TEST (LinkProcesses, TwoProcessesSeeEachOther)
{
    TestRegion region;
    LinkMember alpha;
    ASSERT_TRUE (alpha.open (region.bus()));
    // The peer looks for this very name before it reports.
    alpha.publishTrackName ("alpha", false);
    const float values[] = {0.1f, 0.2f, 0.3f};
    alpha.publishParameters (3, 0xA1, values);

    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray{ZARVO_LINK_PEER, region.name().c_str(), "beta"}, 0));

    PeerView view;
    // Shorter than the peer's own limit of 60 seconds, so a slow peer is still there to be asked
    // to quit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (!view.complete() && peer.isRunning() && std::chrono::steady_clock::now() < deadline)
    {
        alpha.heartbeat();
        look (alpha, view);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_TRUE (view.otherProcess);
    EXPECT_TRUE (view.parameters);
    EXPECT_TRUE (view.spectrum);
    EXPECT_TRUE (view.capture);
    EXPECT_TRUE (view.report);

    // Stops here if the peer was never found, because -1 must not be used as a slot index below.
    ASSERT_GE (view.slot, 0);
    EXPECT_TRUE (region.bus()->pushCommand (view.slot,
                                            {kQuit, 0, 0.0f, static_cast<std::uint32_t> (alpha.getToken())}));
    EXPECT_TRUE (peer.waitForProcessToFinish (20000));
    // 0 means that the peer quit on request; running out of time would give 3.
    EXPECT_EQ (peer.getExitCode(), 0u);
    EXPECT_FALSE (region.bus()->isSlotAlive (view.slot, linkClockMicros()));
    // Reads the raw field: leaving must clear the owner, not just let the heartbeat grow old.
    EXPECT_EQ (region.slot (view.slot).owner, 0u);
}
