// The commands a processor takes from its slot. A private region holds the receiver and a second
// processor ("Drums") that keeps playing, so that choosing a Make Room source by slot can find a
// live track with a capture. The input queues commands the way a sender does and may then overwrite
// the queue's cells and counters as a hostile writer could; the receiver's housekeeping drains and
// applies them. Afterwards every parameter is finite and inside its range, and a block of audio
// comes out finite with finite meters.
//
// Both processors serve every input. After each, the receiver goes back to the picture it had
// when the fixture was set up, and is checked against it: the gestures the input opened are
// closed the way a sender closes them, the saved state comes back (parameters, solo, undo
// history, Make Room's source), the audio path is prepared afresh and the queue emptied. Drums
// forgets the receiver as a follower and clears its audio path; it stays choosable (alive) however
// long the run.
//
// Input: a byte whose value modulo 5 counts the raw patches, each a 16-bit little-endian offset into
// the queue's bytes (cells and both counters, modulo their size), a length byte and that many
// bytes; the rest is 16-byte commands (code, index, value, sender; little-endian), queued before the
// patches land.
#include "../ProcessorHarness.h"
#include "../link/TestRegion.h"
#include "FuzzChecks.h"
#include "InstancePicture.h"
#include "FuzzInput.h"
#include "platform/LinkClock.h"
#include "platform/SharedMemory.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

using namespace kelto;
using namespace kelto::link;
using zarvo::fuzz::require;

namespace
{
constexpr int kBlock = 128;
constexpr double kRate = 48000.0;
constexpr size_t kQueueStart = offsetof (SlotRecord, commands);
constexpr size_t kQueueSize = offsetof (SlotRecord, captureWritePosition) - kQueueStart;

class Fixture : private juce::AudioProcessorListener
{
public:
    Fixture()
    {
        receiver.addListener (this);
        receiver.setTrackName ("Vocal");
        drums.setTrackName ("Drums");
        for (auto* processor : { &receiver, &drums })
        {
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (kRate, kBlock);
            processor->prepareToPlay (kRate, kBlock);
            zarvo::fuzz::runHousekeeping (*processor);
        }

        input.setSize (2, kBlock);
        for (int i = 0; i < kBlock; ++i)
        {
            const auto value = 0.4f * std::sin (0.07f * static_cast<float> (i));
            input.setSample (0, i, value);
            input.setSample (1, i, 0.5f * value);
        }
        for (int n = 0; n < 16; ++n)
        {
            play (drums);
            playHead.position += kBlock;
        }

        bytes = region.bytes();
        platform::SharedMemory::remove (region.name());

        clearQueue();
        receiverSetUp.emplace (receiver);
        drumsSetUp.emplace (drums);
    }

    ~Fixture() override
    {
        receiver.removeListener (this);
        for (auto* processor : { &receiver, &drums })
            processor->setPlayHead (nullptr);
    }

    void run (const std::uint8_t* data, std::size_t size)
    {
        zarvo::fuzz::FuzzInput reader (data, size);
        struct Patch
        {
            size_t offset;
            const std::uint8_t* bytes;
            size_t length;
        };
        std::vector<Patch> patches;
        for (int count = reader.byte() % 5; --count >= 0;)
        {
            Patch p;
            p.offset = reader.word16() % kQueueSize;
            p.length = reader.take (reader.byte(), p.bytes);
            patches.push_back (p);
        }

        auto& bus = *receiver.getLinkMember().getBus();
        const int slot = receiver.getLinkSlot();
        while (reader.left() >= sizeof (LinkCommand))
        {
            const std::uint8_t* raw = nullptr;
            reader.take (sizeof (LinkCommand), raw);
            LinkCommand command;
            std::memcpy (&command, raw, sizeof (command));
            bus.pushCommand (slot, command);
        }

        auto* queue = queueBytes();
        for (const auto& p : patches)
            std::memcpy (queue + p.offset, p.bytes, juce::jmin (p.length, kQueueSize - p.offset));

        // Drums keeps answering, so that it stays a live source for the second tick.
        play (drums);
        playHead.position += kBlock;
        zarvo::fuzz::runHousekeeping (receiver);
        zarvo::fuzz::runHousekeeping (receiver);
        parameters.run ("after the commands");

        for (int n = 0; n < 2; ++n)
        {
            play (drums);
            play (receiver);
            playHead.position += kBlock;
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                for (int i = 0; i < kBlock; ++i)
                    if (!std::isfinite (block.getSample (channel, i)))
                        zarvo::fuzz::fail ("output not finite",
                                           "channel " + juce::String (channel) + " sample " + juce::String (i));
            checkMeters();
        }

        restoreReceiver();
    }

private:
    std::uint8_t* queueBytes() const
    {
        return bytes + kHeaderSize + static_cast<size_t> (receiver.getLinkSlot()) * kSlotSize + kQueueStart;
    }

    // The queue as a freshly claimed slot has it: cell c free for position c, nothing queued.
    void clearQueue()
    {
        auto& record = *reinterpret_cast<SlotRecord*> (queueBytes() - kQueueStart);
        for (int c = 0; c < kCommandCells; ++c)
            record.commands[c].sequence = c;
        record.commandEnqueue = 0;
        record.commandDequeue = 0;
    }

    void restoreReceiver()
    {
        endOpenGestures();
        receiverSetUp->restore();
        receiver.prepareToPlay (kRate, kBlock);

        // The receiver publishes its restored picture, and Drums reads it: had the input made the
        // receiver follow Drums, Drums would otherwise keep delaying its output for a follower
        // that is gone. Drums' own tick also keeps it alive on the link, however long the run.
        zarvo::fuzz::runHousekeeping (receiver);
        zarvo::fuzz::runHousekeeping (drums);
        drums.reset();

        require (openGestures.empty(), "a gesture stayed open after the reset");
        auto& record = *reinterpret_cast<SlotRecord*> (queueBytes() - kQueueStart);
        require (record.commandEnqueue == 0 && record.commandDequeue == 0, "commands left queued after the reset");
        receiverSetUp->require ("after the reset");
        drumsSetUp->require ("(Drums) after the reset");
    }

    // As a sender that lets go: an end for each gesture still open, which the next tick applies.
    // A hostile writer may leave more open than the queue holds at once.
    void endOpenGestures()
    {
        clearQueue();
        while (!openGestures.empty())
        {
            auto& bus = *receiver.getLinkMember().getBus();
            auto index = openGestures.begin();
            for (int queued = 0; index != openGestures.end() && queued < kCommandCells; ++index, ++queued)
                bus.pushCommand (receiver.getLinkSlot(), LinkCommand { 3, *index, 0.0f, 0 });
            const auto before = openGestures.size();
            zarvo::fuzz::runHousekeeping (receiver);
            clearQueue();
            require (openGestures.size() < before, "an end command closed no gesture");
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        openGestures.insert (index);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        openGestures.erase (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void play (KeltoProcessor& processor)
    {
        block.makeCopyOf (input, true);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    void checkMeters()
    {
        const auto& engine = receiver.getEngine();
        dsp::MakeRoomAnalyzer::CutDisplay cut;
        engine.readMakeRoomCut (cut);
        bool finite = std::isfinite (engine.getMakeRoomDeepestCut()) && std::isfinite (engine.getDisplayAutoGainDb());
        for (int channel = 0; channel < 2; ++channel)
            finite = finite && std::isfinite (engine.getDisplayInPeakDb (channel))
                     && std::isfinite (engine.getDisplayOutPeakDb (channel));
        for (int band = 0; band < kNumBands; ++band)
            finite = finite && std::isfinite (engine.getDisplayDynamicGainDb (band))
                     && std::isfinite (engine.getDisplayOverThresholdDb (band));
        for (int k = 0; k < kCutProfilePoints; ++k)
            finite = finite && std::isfinite (cut.profile[static_cast<size_t> (k)]);
        require (finite, "a meter or the cut profile is not finite");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    zarvo::test::TestRegion region;
    zarvo::test::TestPlayHead playHead;
    KeltoProcessor receiver { region.bus() };
    KeltoProcessor drums { region.bus() };
    zarvo::fuzz::ParameterCheck parameters { receiver, receiver.getParameterTree() };

    juce::AudioBuffer<float> input, block;
    std::uint8_t* bytes = nullptr;
    // The receiver as set up, before any input: what every reset returns to.
    std::optional<zarvo::fuzz::InstancePicture> receiverSetUp, drumsSetUp;
    std::set<int> openGestures;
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
