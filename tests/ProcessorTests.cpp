// The audio path around the engine: bus layouts, block splitting and host positions, latency with
// each oversampling factor and the host being told, the dry delay, soft bypass, the host's own
// bypass, the identity (name, the one program named "Default", no MIDI) and the environment
// switches.
#include "MessageLoop.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kelto;
using zarvo::test::makeSine;
using zarvo::test::ProcessorHarness;

namespace
{
using Set = juce::AudioChannelSet;

int peakIndex (const juce::AudioBuffer<float>& buffer, int channel)
{
    const float* data = buffer.getReadPointer (channel);
    return static_cast<int> (std::max_element (data, data + buffer.getNumSamples(),
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); })
                             - data);
}
} // namespace

TEST (Buses, LayoutsAcceptedOrRefused)
{
    struct Case
    {
        Set in, out, sidechain;
        bool supported;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
    };

    KeltoProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { c.in, c.sidechain };
        layout.outputBuses = { c.out };
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }
}

TEST (Prepare, SmallestBlockIsSixteen)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 8);
    EXPECT_EQ (harness.processor.getPreparedMaximumBlock(), 16);

    const auto input = makeSine (2, 40, 440.0, 48000.0);
    const auto output = harness.run (input, 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (output.getSample (0, i), input.getSample (0, i));
}

// A 1000-sample block with a prepared maximum of 256 runs as 256 + 256 + 256 + 232, each with
// its own host position.
TEST (Blocks, LongBlocksAreSplitWithTheirHostPositions)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    harness.playHead.position = 10000;

    auto block = makeSine (2, 1000, 1000.0, 48000.0);
    const auto input = block;
    harness.process (block);

    EXPECT_EQ (harness.processor.getBlockSampleCounter(), 1000);
    EXPECT_EQ (harness.processor.getCaptureHostPosition(), 10000 + 768);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (block.getSample (1, i), input.getSample (1, i)) << i;
}

TEST (Blocks, HostPositionIsUnknownWhileStopped)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    harness.playHead.playing = false;

    auto block = makeSine (2, 100, 1000.0, 48000.0);
    harness.process (block);
    EXPECT_EQ (harness.processor.getCaptureHostPosition(), std::numeric_limits<std::int64_t>::min());
}

TEST (Blocks, EmptyBlocksAreLeftAlone)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    juce::AudioBuffer<float> empty (harness.totalChannels(), 0);
    harness.process (empty);
    EXPECT_EQ (harness.processor.getBlockSampleCounter(), 0);
}

class Latency : public testing::TestWithParam<int>
{
};

// The reported latency equals the measured delay of an impulse, for every oversampling factor.
TEST_P (Latency, ReportedEqualsMeasuredDelay)
{
    const int index = GetParam();
    ProcessorHarness harness;
    harness.set ("oversample", static_cast<float> (index));
    harness.prepare (48000.0, 512);

    const int latency = harness.processor.getLatencySamples();
    EXPECT_EQ (latency, harness.processor.getLatencyOwn());
    if (index == 0)
        EXPECT_EQ (latency, 0);
    else
        EXPECT_GT (latency, 0);

    juce::AudioBuffer<float> impulse (2, 4096);
    impulse.clear();
    impulse.setSample (0, 100, 1.0f);
    impulse.setSample (1, 100, 1.0f);
    const auto output = harness.run (impulse, 512);
    // The oversamplers' filters are linear-phase and their delay a whole number of samples (at 4× the
    // stages' own come to 59.5, and the rest is added): the impulse's peak lands on the reported latency
    // and the response is symmetric about it.
    EXPECT_EQ (harness.processor.getOversamplerLatency(), static_cast<float> (latency));
    for (int channel = 0; channel < 2; ++channel)
    {
        const int peak = peakIndex (output, channel) - 100;
        EXPECT_EQ (peak, latency);
        for (int k = 1; k <= 40 && index > 0; ++k)
            ASSERT_NEAR (output.getSample (channel, 100 + latency + k), output.getSample (channel, 100 + latency - k), 2e-6f)
                << k << " samples either side";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFactor, Latency, testing::Values (0, 1, 2));

// The block that switches oversampling already runs with the new latency; the host hears of it
// from the message thread at the next housekeeping tick, never from the audio thread.
TEST (Latency, OversamplingChangeIsReportedAtTheNextTick)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    ASSERT_EQ (harness.processor.getLatencySamples(), 0);
    harness.latencyNotifications = 0;

    auto block = makeSine (2, 512, 1000.0, 48000.0);
    harness.process (block);
    harness.set ("oversample", 1.0f);
    harness.process (block);

    EXPECT_EQ (harness.processor.getOversamplingIndex(), 1);
    EXPECT_GT (harness.processor.getLatencyOwn(), 0);
    EXPECT_EQ (harness.latencyNotifications, 0);

    EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return harness.latencyNotifications > 0; }));
    EXPECT_EQ (harness.processor.getLatencySamples(), harness.processor.getLatencyOwn());
    EXPECT_EQ (harness.latencyNotifications, 1);

    harness.set ("oversample", 0.0f);
    harness.process (block);
    EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return harness.latencyNotifications > 1; }));
    EXPECT_EQ (harness.processor.getLatencySamples(), 0);
    EXPECT_EQ (harness.latencyNotifications, 2);
}

// Switching bypass on crossfades to the delayed dry signal over 20 ms (960 samples at 48 kHz);
// from then on the output is exactly the delayed input.
TEST (SoftBypass, CrossfadesToTheDelayedDrySignal)
{
    ProcessorHarness harness;
    harness.set ("oversample", 1.0f); // processed and dry paths differ slightly
    harness.prepare (48000.0, 256);
    const int latency = harness.processor.getLatencySamples();

    const auto input = makeSine (2, 8192, 997.0, 48000.0);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::AudioBuffer<float> block (harness.totalChannels(), 256);
    const int switchAt = 2048;
    for (int start = 0; start < input.getNumSamples(); start += 256)
    {
        if (start == switchAt)
            harness.set ("bypass", 1.0f);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, 256);
        harness.process (block);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, 256);
    }

    const auto delayedInput = [&] (int i) { return i >= latency ? input.getSample (0, i - latency) : 0.0f; };
    int lastDifference = -1;
    for (int i = 0; i < output.getNumSamples(); ++i)
        if (output.getSample (0, i) != delayedInput (i))
            lastDifference = i;

    EXPECT_GE (lastDifference, switchAt + 900);
    EXPECT_LE (lastDifference, switchAt + 962);
}

TEST (SoftBypass, StartsBypassedWhenPreparedBypassed)
{
    ProcessorHarness harness;
    harness.set ("bypass", 1.0f);
    harness.prepare (44100.0, 128);
    const auto input = makeSine (1, 1024, 440.0, 44100.0);
    const auto output = harness.run (input, 128);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));
}

// The host's own bypass delays the input by the latency, so that switching it keeps the track in
// time, and asks Make Room to restart its analysis.
TEST (HostBypass, DelaysByTheReportedLatency)
{
    ProcessorHarness harness (1);
    harness.set ("oversample", 2.0f);
    harness.prepare (48000.0, 512);
    const int latency = harness.processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    juce::AudioBuffer<float> impulse (1, 2048);
    impulse.clear();
    impulse.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    harness.processor.processBlockBypassed (impulse, midi);
    EXPECT_EQ (peakIndex (impulse, 0), 10 + latency);
    EXPECT_FLOAT_EQ (impulse.getSample (0, 10 + latency), 1.0f);
}

TEST (Sidechain, EnabledSidechainLeavesTheMainOutputAlone)
{
    ProcessorHarness harness (2, 2);
    ASSERT_TRUE (harness.processor.getBus (true, 1)->isEnabled());
    harness.prepare (48000.0, 256);

    auto block = makeSine (harness.totalChannels(), 256, 500.0, 48000.0);
    const auto input = block;
    harness.process (block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getSample (c, i), input.getSample (c, i));
}

// JUCE's Standalone hands over as many channels as the audio device has inputs, which may be fewer
// than the main pair and the enabled sidechain hold: the processor reads no channel the block lacks
// and treats the missing sidechain channels as silence.
TEST (Sidechain, BlocksWithFewerChannelsThanTheBusesReadOnlyWhatTheyHave)
{
    for (const int channels : { 2, 3 })
    {
        ProcessorHarness fewer (2, 2), full (2, 2);
        for (auto* harness : { &fewer, &full })
        {
            harness->set ("b0_used", 1.0f);
            harness->set ("b0_gain", -6.0f);
            harness->prepare (48000.0, 256);
        }

        for (int block = 0; block < 8; ++block)
        {
            auto fewerBlock = makeSine (channels, 256, 500.0 + 100.0 * block, 48000.0);
            juce::AudioBuffer<float> fullBlock (full.totalChannels(), 256);
            fullBlock.clear();
            for (int c = 0; c < channels; ++c)
                fullBlock.copyFrom (c, 0, fewerBlock, c, 0, 256);

            fewer.process (fewerBlock);
            full.process (fullBlock);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (fewerBlock.getSample (c, i), fullBlock.getSample (c, i))
                        << channels << " channels, block " << block << ", channel " << c << ", sample " << i;
        }
    }
}

TEST (Environment, SwitchesAreReadAtConstruction)
{
    struct Case
    {
        const char* mix;
        const char* overlay;
        const char* leadMirror;
        bool mixOpen, overlayOn, leadMirrorOn;
    };
    const Case cases[] = {
        { nullptr, nullptr, nullptr, false, false, true },
        { "1", "1", "0", true, true, false },
        { "yes", "0", "1", false, false, true },
        { "1 ", "", "false", false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto assign = [] (const char* name, const char* value)
        { value != nullptr ? setenv (name, value, 1) : unsetenv (name); };
        assign ("KELTO_MIX", c.mix);
        assign ("KELTO_OVERLAY", c.overlay);
        assign ("KELTO_LEAD_MIRROR", c.leadMirror);

        KeltoProcessor processor;
        EXPECT_EQ (processor.isMixOpen(), c.mixOpen);
        EXPECT_EQ (processor.isOverlayOn(), c.overlayOn);
        EXPECT_EQ (processor.isLeadMirrorOn(), c.leadMirrorOn);
    }

    for (const char* name : { "KELTO_MIX", "KELTO_OVERLAY", "KELTO_LEAD_MIRROR" })
        unsetenv (name);
}

TEST (Identity, NameProgramsAndMidi)
{
    KeltoProcessor processor;
    EXPECT_EQ (processor.getName(), "Zarvo EQ");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Validators refuse a program without a name; renaming it does nothing.
    EXPECT_EQ (processor.getProgramName (0).toStdString(), "Default");
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0).toStdString(), "Default");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (TrackIdentity, NameAndColourFallBackInOrder)
{
    struct Case
    {
        const char* user;
        const char* host;
        juce::uint32 hostColour;
        const char* name;
        juce::uint32 colour;
    };
    const Case cases[] = {
        { "", "", 0x00000000, "Track 1", 0xffF2C14E },         // nothing given: first palette entry
        { "", "Drums", 0xff2060e0, "Drums", 0xff2060e0 },      // the host's name and saturated colour
        { "Lead", "Drums", 0xff808080, "Lead", 0xffF2C14E },   // grey is not a track colour
        { "  Pad  ", "", 0x80ff0000, "Pad", 0x80ff0000 },      // trimmed
    };

    for (const auto& c : cases)
    {
        KeltoProcessor processor;
        processor.setTrackName (c.user);
        juce::AudioProcessor::TrackProperties properties;
        properties.name = c.host;
        properties.colour = juce::Colour (c.hostColour);
        processor.updateTrackProperties (properties);
        EXPECT_EQ (processor.getTrackName(), c.name);
        EXPECT_EQ (processor.getTrackColour(), c.colour) << c.name;
    }
}

TEST (TrackIdentity, ChoosingASourceLinksAndAsksForAResolve)
{
    KeltoProcessor processor;
    EXPECT_FALSE (processor.isSourceLinked());
    processor.setMakeRoomSource ("Vocal");
    EXPECT_TRUE (processor.isSourceLinked());
    EXPECT_EQ (processor.getSourceSlot(), -1);
    processor.setMakeRoomSource ("");
    EXPECT_FALSE (processor.isSourceLinked());
}

// Regression: one block of NaN or infinity from the host used to poison every filter state and
// keep the output at NaN for good.
TEST (BadSamples, FiniteOutputReturnsOneBlockAfterFiniteInput)
{
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (float poison : poisons)
        for (float oversample : { 0.0f, 2.0f })
        {
            ProcessorHarness harness;
            harness.processor.addBand (0, 1000.0, 6.0, 1.0);
            harness.processor.addBand (3, 80.0, 0.0, 0.7);
            harness.set ("oversample", oversample);
            harness.prepare (48000.0, 256);

            auto block = makeSine (harness.totalChannels(), 256, 440.0, 48000.0);
            harness.process (block);
            block.setSample (0, 100, poison);
            harness.process (block);

            for (int round = 0; round < 3; ++round)
            {
                block = makeSine (harness.totalChannels(), 256, 440.0, 48000.0);
                harness.process (block);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE (std::isfinite (block.getSample (c, i))) << poison << " round " << round;
            }
            EXPECT_GT (block.getMagnitude (0, 0, 256), 0.1f);
        }
}

TEST (BadSamples, NonFiniteParameterValuesReadAsDefaults)
{
    ProcessorHarness harness;
    harness.processor.addBand (0, 1000.0, 6.0, 1.0);
    harness.prepare (48000.0, 256);

    // A host may hand a parameter anything; the raw value is set directly as a wrapper would.
    for (const char* id : { "b0_freq", "b0_gain", "b0_q", "out_gain" })
        harness.processor.getParameterTree().getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());

    auto block = makeSine (harness.totalChannels(), 256, 440.0, 48000.0);
    for (int round = 0; round < 4; ++round)
        harness.process (block);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (block.getSample (0, i)));
    EXPECT_DOUBLE_EQ (harness.processor.bandSettings (0).frequency, 1000.0);
}

// With Make Room on and no source, the reported latency is the measured delay of an impulse once
// the warm-up and its crossfade are over (3072 samples at 48 kHz without oversampling).
TEST (Latency, MakeRoomLatencyIsTheMeasuredDelay)
{
    for (float oversample : { 0.0f, 1.0f })
    {
        ProcessorHarness harness;
        harness.set ("mr_on", 1.0f);
        harness.set ("oversample", oversample);
        harness.prepare (48000.0, 512);
        const int latency = harness.processor.getLatencySamples();
        if (oversample == 0.0f)
            EXPECT_EQ (latency, 2048 + 1024);

        juce::AudioBuffer<float> impulse (2, 24576);
        impulse.clear();
        impulse.setSample (0, 16000, 1.0f);
        impulse.setSample (1, 16000, 1.0f);
        const auto output = harness.run (impulse, 512);
        EXPECT_LE (std::abs (peakIndex (output, 0) - (16000 + latency)), oversample > 0.0f ? 1 : 0) << oversample;
    }
}
