// The session region as an instance reads it. A private region holds three members: the reader
// (a processor with an EQ view), a source processor that has played audio and follows the reader
// for Make Room, and a member that joined and published nothing else. The input overwrites bytes of
// the header and of any slot, the way another build, a crashed writer or a hostile process could;
// then every reader path runs: the bus's listing and block reads, the member's streams and follower
// walk, the EQ view mirroring each live slot into its proxy, and the source aligner on each
// capture. Nothing may read outside the mapping, and everything handed back stays in the range its
// interface documents. Between inputs the region returns to the same picture, byte for byte, and
// so do the view (on the own EQ, its proxy's parameters and solo as they were) and the reader: all
// three are checked after every reset, the whole region every 64th input and at the first.
//
// Input: patches, each a place byte (its low 7 bits modulo 33: a slot, or 32 for the header), a
// 16-bit little-endian offset into that place (modulo its size; the first 64 KiB of a slot reach
// every field and the start of the capture ring), a length byte and that many bytes. An input
// cannot know the clock, so a place byte with its top bit set also stamps the slot's heartbeat and
// last block with the current time after the bytes land: that is how a garbage slot comes alive.
#include "../ProcessorHarness.h"
#include "../link/TestRegion.h"
#include "FuzzChecks.h"
#include "InstancePicture.h"
#include "FuzzInput.h"
#include "view/EqView.h"
#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "platform/SharedMemory.h"
#include "plugin/CaptureSource.h"
#include "plugin/SourceAligner.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace kelto;
using namespace kelto::link;
using kelto::view::EqView;
using zarvo::fuzz::require;

namespace
{
constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr int kHeaderPlace = kSlotCount;

bool isLevel (float value) noexcept { return value >= -200.0f && value <= 200.0f; }

bool fitsName (const juce::String& name) { return name.getNumBytesAsUTF8() <= kNameBytes - 1; }

void checkSpectra (const SpectraBlock& block)
{
    require (block.publishedAt < (std::uint64_t{1} << 62), "spectra time out of range");
    require (std::isfinite (block.sampleRate) && block.sampleRate >= 0.0f && block.sampleRate <= 1.0e7f,
             "spectra rate out of range");
    require (block.sidechainPresent <= 1, "sidechain flag not 0 or 1");
    for (int k = 0; k < kSpectrumPoints; ++k)
        require (isLevel (block.pre[k]) && isLevel (block.post[k]) && isLevel (block.sidechain[k]),
                 "spectrum level out of range");
}

void checkStatus (const StatusBlock& block)
{
    const auto decibels = [] (const float* values, int count, const char* what)
    {
        for (int i = 0; i < count; ++i)
            require (isLevel (values[i]), what);
    };
    decibels (block.dynamicGain, kBands, "dynamic gain out of range");
    decibels (block.overThreshold, kBands, "over-threshold level out of range");
    decibels (block.cutProfile, kCutProfilePoints, "cut profile out of range");
    decibels (block.inputPeak, 2, "input peak out of range");
    decibels (block.outputPeak, 2, "output peak out of range");
    decibels (&block.deepestCut, 1, "deepest cut out of range");
    decibels (&block.autoGain, 1, "auto gain out of range");
    require (block.publishedAt < (std::uint64_t{1} << 62), "status time out of range");
    require (std::isfinite (block.hostSampleRate) && block.hostSampleRate >= 0.0f && block.hostSampleRate <= 1.0e7f
                 && std::isfinite (block.engineSampleRate) && block.engineSampleRate >= 0.0f
                 && block.engineSampleRate <= 1.0e7f,
             "status rate out of range");
    require (block.reportedLatency >= 0, "negative latency");
    require (block.sourceSlot >= -1 && block.sourceSlot < kSlotCount, "status source slot out of range");
    require (block.alignmentStatus >= 0 && block.alignmentStatus <= 4, "alignment status out of range");
    require (std::isfinite (block.slackMs) && block.slackMs >= 0.0f && block.slackMs <= 1.0e6f, "slack out of range");
    for (auto solo : block.solo)
        require (solo <= 1, "solo flag not 0 or 1");
}

void checkParameterBlock (const ParameterBlock& block)
{
    require (block.count >= 0 && block.count <= kMaxParameters, "parameter count out of range");
    for (int i = 0; i < kMaxParameters; ++i)
        if (!(i < block.count ? block.values[i] >= 0.0f && block.values[i] <= 1.0f : block.values[i] == 0.0f))
            zarvo::fuzz::fail ("parameter value out of range", juce::String (i) + ": " + juce::String (block.values[i]));
}

void checkSnapshot (const CaptureSnapshot& snapshot)
{
    constexpr auto limit = std::int64_t{1} << 62;
    require (snapshot.writePosition >= 0 && snapshot.writePosition < limit, "capture write position out of range");
    if (!snapshot.hasRecord)
        return;
    require (snapshot.recordWritePosition >= 0 && snapshot.recordWritePosition < limit
                 && snapshot.recordLinkClock >= 0 && snapshot.recordLinkClock < limit,
             "capture record position or clock out of range");
    require (snapshot.recordHostPosition == kUnknownPosition
                 || (snapshot.recordHostPosition > -limit && snapshot.recordHostPosition < limit),
             "capture record host position out of range");
    require (snapshot.recordSampleCount > 0 && snapshot.recordSampleCount <= kCaptureRingSize,
             "capture record size out of range");
}

bool allFinite (const std::vector<float>& samples)
{
    for (auto s : samples)
        if (!std::isfinite (s))
            return false;
    return true;
}

class Fixture
{
public:
    Fixture()
    {
        reader.setTrackName ("Lead");
        source.setTrackName ("Drums");
        for (auto* processor : { &reader, &source })
        {
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (kRate, kBlock);
            processor->prepareToPlay (kRate, kBlock);
        }

        // The source follows the reader for Make Room, so the reader has a follower to mirror.
        auto* makeRoom = source.getParameterTree().getParameter ("mr_on");
        makeRoom->setValueNotifyingHost (1.0f);
        source.setMakeRoomSource ("Lead");

        quiet.open (region.bus());
        quiet.publishTrackName ("Quiet", false);

        // Enough audio for published spectra (8192 samples) and a capture with host positions.
        juce::AudioBuffer<float> block (2, kBlock);
        juce::MidiBuffer midi;
        for (int n = 0; n < 64; ++n)
        {
            if (n % 8 == 0)
                for (auto* processor : { &reader, &source })
                    zarvo::fuzz::runHousekeeping (*processor);

            for (auto* processor : { &source, &reader })
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    const auto value = 0.3f * std::sin (0.05f * static_cast<float> (n * kBlock + i));
                    block.setSample (0, i, value);
                    block.setSample (1, i, -value);
                }
                processor->processBlock (block, midi);
            }
            playHead.position += kBlock;
        }

        view = std::make_unique<EqView> (reader);
        proxyParameters = std::make_unique<zarvo::fuzz::ParameterCheck> (view->getProxy(),
                                                                          view->getProxy().getParameterTree());

        // The fuzzing writes through a mapping of its own, and the name goes at once: a crashed run
        // leaves no region behind.
        bytes = region.bytes();
        platform::SharedMemory::remove (region.name());

        baseline.assign (bytes, bytes + kRegionSize);
        for (int slot : { reader.getLinkSlot(), source.getLinkSlot(), quiet.getSlot() })
        {
            require (slot >= 0, "a baseline member has no slot");
            baselineMembers.set (static_cast<size_t> (slot));
        }

        for (auto* parameter : view->getProxy().getParameters())
            proxyStart.push_back (parameter->getValue());
        readerSetUp.emplace (reader);
    }

    ~Fixture()
    {
        view.reset();
        for (auto* processor : { &reader, &source })
            processor->setPlayHead (nullptr);
    }

    void run (const std::uint8_t* data, std::size_t size)
    {
        refreshBaselineTimes();
        patch (data, size);

        readThroughTheBus();
        readThroughTheMember();
        readThroughTheView();

        restore();
        checkRestored();
    }

private:
    std::uint8_t* placeStart (int place) const
    {
        return place == kHeaderPlace ? bytes : bytes + kHeaderSize + static_cast<size_t> (place) * kSlotSize;
    }

    static size_t placeSize (int place) { return place == kHeaderPlace ? kHeaderSize : kSlotSize; }

    SlotRecord& slot (int index) const { return *reinterpret_cast<SlotRecord*> (placeStart (index)); }

    // The baseline is a still picture: its members' stamps are made current again, so that they
    // count as alive and fresh unless the input says otherwise.
    void refreshBaselineTimes()
    {
        const auto now = static_cast<std::uint64_t> (platform::linkClockMicros());
        for (int index = 0; index < kSlotCount; ++index)
        {
            if (!baselineMembers[static_cast<size_t> (index)])
                continue;
            auto& record = slot (index);
            record.heartbeat = now;
            if (record.lastBlockTime != 0)
                record.lastBlockTime = now;
            record.spectra.publishedAt = now;
            record.status.publishedAt = now;
            if (record.captureBlockCount > 0)
                record.captureRecords[static_cast<std::uint32_t> (record.captureBlockCount - 1) % kCaptureRecords]
                    .linkClock = now;
        }
    }

    void patch (const std::uint8_t* data, std::size_t size)
    {
        dirty = baselineMembers;
        zarvo::fuzz::FuzzInput input (data, size);
        while (input.left() > 0)
        {
            const auto placeByte = input.byte();
            const int place = (placeByte & 0x7f) % (kSlotCount + 1);
            const auto offset = static_cast<size_t> (input.word16()) % placeSize (place);
            const std::uint8_t* patchBytes = nullptr;
            const auto length = input.take (input.byte(), patchBytes);
            std::memcpy (placeStart (place) + offset, patchBytes, juce::jmin (length, placeSize (place) - offset));
            if (place == kHeaderPlace)
                continue;

            dirty.set (static_cast<size_t> (place));
            if ((placeByte & 0x80) != 0)
            {
                const auto now = static_cast<std::uint64_t> (platform::linkClockMicros());
                slot (place).heartbeat = now;
                slot (place).lastBlockTime = now;
            }
        }
    }

    void restore()
    {
        std::memcpy (bytes, baseline.data(), kHeaderSize);
        for (int place = 0; place < kSlotCount; ++place)
            if (dirty[static_cast<size_t> (place)])
                std::memcpy (placeStart (place), baseline.data() + (placeStart (place) - bytes), kSlotSize);

        // The view left for the own EQ already; its proxy keeps the last mirrored values until a
        // remote is adopted again, which overwrites them all, but the next input should not even
        // find them there.
        view->setTarget (-1);
        auto& proxy = view->getProxy();
        proxy.clearSoloFlags();
        const auto& list = proxy.getParameters();
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->getValue() != proxyStart[static_cast<size_t> (i)])
                list[i]->setValueNotifyingHost (proxyStart[static_cast<size_t> (i)]);
    }

    void checkRestored()
    {
        require (view->getTarget() == -1 && reader.getRememberedTarget() == -1, "the view stayed on a remote EQ");
        auto& proxy = view->getProxy();
        const auto& list = proxy.getParameters();
        for (int i = 0; i < list.size(); ++i)
            require (list[i]->getValue() == proxyStart[static_cast<size_t> (i)], "a proxy parameter was not reset");
        for (int band = 0; band < kBands; ++band)
            require (!proxy.getSoloFlag (band), "a proxy solo flag was not reset");
        readerSetUp->require ("after the reset");

        // Only the places an input patched are copied back: a write elsewhere would survive it.
        if (inputs++ % 64 != 0 || std::memcmp (bytes, baseline.data(), baseline.size()) == 0)
            return;
        const auto offset = static_cast<size_t> (std::mismatch (baseline.begin(), baseline.end(), bytes).first
                                                 - baseline.begin());
        const auto place = offset < kHeaderSize ? juce::String ("header")
                                                : "slot " + juce::String ((offset - kHeaderSize) / kSlotSize);
        zarvo::fuzz::fail ("the region differs from its baseline after the reset",
                           place + ", byte " + juce::String (offset));
    }

    void readThroughTheBus()
    {
        auto& bus = *region.bus();
        const auto now = platform::linkClockMicros();
        bus.changeCounter();

        const auto live = bus.listLiveSlots (now);
        std::bitset<kSlotCount> seen;
        for (size_t i = 0; i < live.size(); ++i)
        {
            const auto& info = live[i];
            require (info.slot >= 0 && info.slot < kSlotCount && !seen[static_cast<size_t> (info.slot)],
                     "listed slot out of range or twice");
            seen.set (static_cast<size_t> (info.slot));
            require (fitsName (info.name), "listed name too long");
            require (info.heartbeatAgeMicros >= 0 && info.heartbeatAgeMicros < 2500000, "listed slot not alive");
            require (i == 0 || live[i - 1].instanceNumber <= info.instanceNumber, "listing not in join order");
        }

        for (int index = -1; index <= kSlotCount; ++index)
        {
            const bool valid = index >= 0 && index < kSlotCount;
            require (!bus.isSlotAlive (index, now) || valid, "a slot outside the region is alive");
            require (fitsName (bus.slotTrackName (index)), "slot name too long");
            require (valid || (bus.slotColour (index) == 0 && bus.slotFlags (index) == 0), "a bad slot has a colour");

            SpectraBlock spectra;
            if (bus.readSpectra (index, spectra))
                checkSpectra (spectra);
            StatusBlock status;
            if (bus.readStatus (index, status))
                checkStatus (status);
            ParameterBlock parameters;
            if (bus.readParameters (index, parameters))
                checkParameterBlock (parameters);
            require (valid || !(bus.readSpectra (index, spectra) || bus.readStatus (index, status)
                                || bus.readParameters (index, parameters)),
                     "a slot outside the region gave a block");
        }
    }

    void readThroughTheMember()
    {
        auto& member = reader.getLinkMember();
        const int latency = member.mirrorLatency();
        require (latency >= 0 && latency <= (1 << 20), "mirror latency out of range");

        // The reader's own queue may be garbage as well: popping must end.
        for (int i = 0; i < 2 * kCommandCells && member.popCommand(); ++i)
        {
        }

        for (int index = -1; index <= kSlotCount; ++index)
        {
            const auto stream = member.sourceStream (index);
            if (index < 0 || index >= kSlotCount || index == member.getSlot())
                require (!stream, "a stream for the own or a bad slot");
            if (!stream)
                continue;

            CaptureSnapshot snapshot;
            if (!stream.readLatest (snapshot))
                continue;
            checkSnapshot (snapshot);
            copyWindows (stream, snapshot);
            align (stream, snapshot);
        }
    }

    static void copyWindows (const CaptureStream& stream, const CaptureSnapshot& snapshot)
    {
        const std::int64_t starts[] = { snapshot.writePosition - kBlock, snapshot.recordWritePosition,
                                        snapshot.writePosition - CaptureStream::kReadableSpan - kBlock / 2, -kBlock / 2 };
        for (auto start : starts)
        {
            // Sized exactly, so that a write past the end is caught.
            std::vector<float> window (kBlock, 0.0f);
            const int copied = stream.copySamples (start, kBlock, snapshot.writePosition, window.data());
            require (copied >= 0 && copied <= kBlock, "copied count out of range");
            require (allFinite (window), "a copied capture sample is not finite");
        }
    }

    // The aligner as the processor runs it: with this instance's own host position (known or not)
    // and the link clock, over a few consecutive blocks.
    static void align (const CaptureStream& stream, const CaptureSnapshot& snapshot)
    {
        const LinkCaptureSource capture (stream);
        const auto now = platform::linkClockMicros();
        const std::int64_t ownPositions[] = {
            snapshot.hasRecord && snapshot.recordHostPosition != kUnknownPosition ? snapshot.recordHostPosition
                                                                                   : kUnknownPosition,
            48000 * 60, kUnknownPosition
        };

        for (auto position : ownPositions)
        {
            SourceAligner aligner;
            aligner.reset (kRate);
            for (int block = 0; block < 4; ++block)
            {
                const auto offset = static_cast<std::int64_t> (block) * kBlock;
                const auto hostPosition = position == kUnknownPosition ? kUnknownPosition : position + offset;
                std::vector<float> out (kBlock);
                const int copied = aligner.read (capture, offset, hostPosition, now + offset * 1000000 / 48000, 512,
                                                 out.data(), kBlock);
                require (copied >= 0 && copied <= kBlock, "aligned count out of range");
                require (aligner.getStatus() >= SourceAligner::noData && aligner.getStatus() <= SourceAligner::incomplete,
                         "alignment status out of range");
                require (aligner.getSlack() >= 0 && std::isfinite (aligner.getSlackMs()), "slack out of range");
                require (allFinite (out), "an aligned source sample is not finite");
                // The offline wait, which the processor asks only with a known position.
                if (hostPosition != kUnknownPosition)
                    SourceAligner::sourceHasCaught (capture, hostPosition, kBlock, 512);
            }
        }
    }

    void readThroughTheView()
    {
        auto& bus = *region.bus();
        for (const auto& info : bus.listLiveSlots (platform::linkClockMicros()))
        {
            if (info.slot == reader.getLinkSlot())
                continue;

            view->setTarget (info.slot);
            view->timerCallback();
            view->update();
            checkView();
        }
        view->setTarget (-1);
    }

    void checkView()
    {
        auto& v = *view;
        for (int band = -1; band <= kBands; ++band)
        {
            require (isLevel (v.dynamicGainDb (band)) && isLevel (v.dynamicOverDb (band)), "view band meter out of range");
            const auto settings = v.bandSettings (band);
            require (std::isfinite (settings.frequency) && std::isfinite (settings.gain) && std::isfinite (settings.q)
                         && std::isfinite (settings.threshold) && std::isfinite (settings.attackMs)
                         && std::isfinite (settings.releaseMs) && std::isfinite (settings.dynamicRange),
                     "view band settings not finite");
            v.isSolo (band);
        }

        require (isLevel (v.makeRoomCutDb()), "view cut out of range");
        const auto profile = v.makeRoomCutProfile();
        for (int k = 0; k < kCutProfilePoints; ++k)
            require (isLevel (profile[static_cast<size_t> (k)]), "view cut profile out of range");
        for (int channel = 0; channel < 2; ++channel)
            require (isLevel (v.inputPeakDb (channel)) && isLevel (v.outputPeakDb (channel)), "view peak out of range");

        require (std::isfinite (v.engineSampleRate()) && v.engineSampleRate() > 0.0, "view engine rate out of range");
        require (std::isfinite (v.analyserSampleRate()) && v.analyserSampleRate() > 0.0, "view analyser rate out of range");
        require (v.makeRoomSourceSlot() >= -1 && v.makeRoomSourceSlot() < kSlotCount, "view source slot out of range");
        require (v.sourceSyncStatus() >= 0 && v.sourceSyncStatus() <= 4, "view alignment status out of range");
        require (std::isfinite (v.sourceSlackMs()) && v.sourceSlackMs() >= 0.0f, "view slack out of range");
        require (fitsName (v.trackName()) && fitsName (v.makeRoomSource()), "view name too long");

        for (int stream = 0; stream < EqView::kSpectrumSources; ++stream)
            for (auto level : v.mirroredSpectrum (stream))
                require (isLevel (level), "mirrored spectrum out of range");

        proxyParameters->run ("in the view's proxy");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    zarvo::test::TestRegion region;
    zarvo::test::TestPlayHead playHead;
    KeltoProcessor reader { region.bus() };
    KeltoProcessor source { region.bus() };
    LinkMember quiet;
    std::unique_ptr<EqView> view;
    std::unique_ptr<zarvo::fuzz::ParameterCheck> proxyParameters;

    std::uint8_t* bytes = nullptr;
    std::vector<std::uint8_t> baseline;
    std::bitset<kSlotCount> baselineMembers, dirty;
    std::vector<float> proxyStart;
    std::optional<zarvo::fuzz::InstancePicture> readerSetUp;
    std::uint64_t inputs = 0;
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zarvo::fuzz::isolateFromTheMachine();
    fixture = new Fixture();
    std::atexit ([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fixture->run (data, size);
    return 0;
}
