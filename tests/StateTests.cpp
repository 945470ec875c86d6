// Host state: an exact round trip of every parameter and the seven properties, the defaults of
// missing properties, and refusal of damaged or foreign blobs without any change, also while
// audio is processing on another thread.
#include "ProcessorHarness.h"
#include "plugin/StateEncoding.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kelto;

namespace
{
juce::MemoryBlock saveState (KeltoProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::vector<float> parameterValues (KeltoProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

void setPlain (KeltoProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock blobFromText (const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto utf8 = xml.toUTF8();
    const auto length = static_cast<std::uint32_t> (std::strlen (utf8.getAddress()) + 1);
    const std::uint32_t header[] = { juce::ByteOrder::swapIfBigEndian (0x21324356u), juce::ByteOrder::swapIfBigEndian (length) };
    block.append (header, sizeof (header));
    block.append (utf8.getAddress(), length);
    return block;
}

// An instance with something in every part of the state.
void configure (KeltoProcessor& processor)
{
    processor.addBand (2, 8000.0, 4.5, 0.7);
    processor.addBand (3, 40.0, 0.0, 0.707);
    setPlain (processor, "b1_slope", 6.0f);
    setPlain (processor, "out_gain", -3.25f);
    setPlain (processor, "mr_lo", 123.4f);
    setPlain (processor, "an_res", 3.0f);
    processor.setSelectedBand (1);
    processor.setTrackName ("Lead Vocal");
    processor.setMakeRoomSource ("Drums");
    processor.setMixOpen (true);
}
} // namespace

TEST (HostState, RoundTripIsExactAndByteIdentical)
{
    KeltoProcessor original;
    configure (original);
    const auto saved = saveState (original);

    KeltoProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_EQ (parameterValues (restored), parameterValues (original));
    EXPECT_EQ (restored.getSelectedBand(), 1);
    EXPECT_EQ (restored.getUserTrackName(), "Lead Vocal");
    EXPECT_EQ (restored.getMakeRoomSource(), "Drums");
    EXPECT_TRUE (restored.isMixOpen());
    EXPECT_FALSE (restored.isOverlayOn());
    EXPECT_EQ (restored.getPresetName(), "Default");
    EXPECT_EQ (saveState (restored), saved);
}

TEST (HostState, EncodingIsTheWrappedStateXml)
{
    KeltoProcessor processor;
    const auto saved = saveState (processor);
    ASSERT_GT (saved.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (saved.getData()), 0x21324356u);

    const auto xml = stateEncoding::decodeBlob (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KeltoState");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.0.0");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Default");
    EXPECT_EQ (xml->getIntAttribute ("selectedBand"), -1);
    EXPECT_EQ (xml->getStringAttribute ("mixOpen"), "0");
    EXPECT_EQ (xml->getNumChildElements(), 383);
    const auto* outGain = xml->getChildByAttribute ("id", "out_gain");
    ASSERT_NE (outGain, nullptr);
    EXPECT_EQ (outGain->getTagName(), "PARAM");
    EXPECT_EQ (outGain->getDoubleAttribute ("value"), 0.0);
}

TEST (HostState, MissingPropertiesTakeTheirDefaults)
{
    setenv ("KELTO_MIX", "1", 1);
    KeltoProcessor processor;
    unsetenv ("KELTO_MIX");
    ASSERT_TRUE (processor.isMixOpen());
    processor.setSelectedBand (5);

    const auto blob = blobFromText ("<keltostate><PARAM id=\"out_gain\" value=\"6\"/></keltostate>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("out_gain")->load(), 6.0f);
    EXPECT_FALSE (processor.isMixOpen());
    EXPECT_EQ (processor.getSelectedBand(), -1);
    EXPECT_EQ (processor.getPresetName(), "Default");
    EXPECT_FALSE (processor.canUndo());
}

TEST (HostState, TrackNameIsTrimmedAndCut)
{
    KeltoProcessor processor;
    const auto longName = juce::String::repeatedString ("n", 80);
    const auto blob = blobFromText ("<KeltoState trackName=\"   " + longName + "  \"/>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (processor.getUserTrackName(), longName.substring (0, 63));

    // A cut that ends on a space leaves no trailing space, so the saved name restores unchanged.
    const auto spaced = juce::String::repeatedString ("n", 62) + " tail";
    const auto cut = blobFromText ("<KeltoState trackName=\"" + spaced + "\"/>");
    processor.setStateInformation (cut.getData(), static_cast<int> (cut.getSize()));
    EXPECT_EQ (processor.getUserTrackName(), spaced.substring (0, 62));
    const auto saved = saveState (processor);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (saveState (processor), saved);
}

// Damaged, truncated, foreign and oversized blobs change nothing and never crash; neither do texts
// that JUCE's parser cannot be trusted with (it would read past the text, expand entities without
// end, loop for ever, or recurse until the stack runs out) or that a saved state could not repeat.
TEST (HostState, BadBlobsChangeNothing)
{
    KeltoProcessor processor;
    configure (processor);
    const auto saved = saveState (processor);
    const auto before = parameterValues (processor);

    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back();                                         // empty
    blobs.emplace_back (saved.getData(), 6);                      // 6 bytes
    blobs.emplace_back (saved.getData(), 8);                      // header only
    blobs.emplace_back (saved.getData(), saved.getSize() / 2);    // truncated XML
    blobs.push_back (blobFromText ("<OtherPlugin/>"));           // foreign root
    blobs.push_back (blobFromText ("not xml at all"));
    {
        auto wrongMagic = saved;
        static_cast<char*> (wrongMagic.getData())[0] ^= 0x01;
        blobs.push_back (wrongMagic);
    }
    {
        auto negativeLength = saved;
        static_cast<unsigned char*> (negativeLength.getData())[7] = 0xff;
        blobs.push_back (negativeLength);
    }
    {
        auto brokenUtf8 = blobFromText ("<KeltoState presetName=\"xx\"/>");
        static_cast<unsigned char*> (brokenUtf8.getData())[8 + 24] = 0xca; // a lead byte without its follower
        blobs.push_back (brokenUtf8);
    }
    {
        auto overlong = blobFromText ("<KeltoState presetName=\"xx\"/>");
        auto* bytes = static_cast<unsigned char*> (overlong.getData());
        bytes[8 + 24] = 0xc1; // 'm' in two bytes: the shape of UTF-8, but a form it forbids
        bytes[8 + 25] = 0xad;
        blobs.push_back (overlong);
    }
    blobs.push_back (blobFromText ("<!DOCTYPE KeltoState [<!ENTITY x \"y\"> <!ENTITY a \"&xxxxa;\">]>"
                                   "<KeltoState presetName=\"&a;\"/>"));
    blobs.push_back (blobFromText ("<KeltoState><?pi?>text</KeltoState>"));
    blobs.push_back (blobFromText ("<KeltoState presetName=\"&#x41;\">&#x"));     // unterminated at the end
    blobs.push_back (blobFromText ("<KeltoState presetName=\"&#12a;\"/>"));       // not a number
    blobs.push_back (blobFromText ("<KeltoState><PARAM id=\"out_gain\" id=\"b0_gain\" value=\"6\"/></KeltoState>"));
    blobs.push_back (blobFromText ("<KeltoState>" + juce::String::repeatedString ("<a>", 6000) + "</KeltoState>"));
    {
        juce::MemoryBlock oversized (64 * 1024 * 1024, true);
        oversized.copyFrom (saved.getData(), 0, 4);
        blobs.push_back (oversized);
    }

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        processor.setStateInformation (blobs[i].getData(), static_cast<int> (blobs[i].getSize()));
        EXPECT_EQ (parameterValues (processor), before) << "blob " << i;
        EXPECT_EQ (processor.getUserTrackName(), "Lead Vocal") << "blob " << i;
    }

    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (parameterValues (processor), before);
}

// Flipping any single bit of a saved state must never crash, and never leave a parameter
// outside its range or not a number.
TEST (HostState, BitFlipsNeverPoisonParameters)
{
    KeltoProcessor source;
    configure (source);
    const auto saved = saveState (source);

    KeltoProcessor processor;
    juce::Random random (42);
    for (int trial = 0; trial < 300; ++trial)
    {
        auto damaged = saved;
        const auto bit = random.nextInt (static_cast<int> (damaged.getSize() * 8));
        static_cast<unsigned char*> (damaged.getData())[bit / 8] ^= static_cast<unsigned char> (1 << (bit % 8));
        processor.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));

        for (auto* parameter : processor.getParameters())
        {
            const float value = parameter->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << "trial " << trial;
        }
    }
}

TEST (HostState, UnusableValuesKeepTheCurrentValue)
{
    KeltoProcessor processor;
    setPlain (processor, "out_gain", 4.0f);
    setPlain (processor, "b0_freq", 500.0f);
    const auto blob = blobFromText ("<KeltoState><PARAM id=\"out_gain\" value=\"nan\"/>"
                                    "<PARAM id=\"b0_freq\" value=\"-5\"/><PARAM id=\"b0_gain\" value=\"inf\"/>"
                                    "<PARAM id=\"nope\" value=\"1\"/></KeltoState>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    auto& tree = processor.getParameterTree();
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("out_gain")->load(), 4.0f);
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("b0_freq")->load(), 10.0f); // limited to the range
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("b0_gain")->load(), 0.0f);
}

// A value the parameter cannot hold is saved as the value it holds, not as the text it came as.
// Where the parameter holds that value already, and has moved and been saved before, as in any
// session, nothing else would ever write its entry back.
TEST (HostState, AValueOutsideItsRangeIsSavedAsItsParameterHoldsIt)
{
    KeltoProcessor processor;
    for (const float tilt : { 1.0f, 3.0f })
        setPlain (processor, "an_tilt", tilt);
    for (const float automatic : { 0.0f, 1.0f })
        setPlain (processor, "b0_dynauto", automatic);
    saveState (processor);

    const auto blob = blobFromText ("<KeltoState><PARAM id=\"b0_dynauto\" value=\"120\"/>"
                                    "<PARAM id=\"an_tilt\" value=\"3.4\"/><PARAM id=\"b0_freq\" value=\"-5\"/>"
                                    "<PARAM id=\"out_gain\" value=\"-3.25\"/></KeltoState>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    const auto saved = saveState (processor);
    const auto xml = stateEncoding::decodeBlob (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    const auto savedText = [&xml] (const char* id) { return xml->getChildByAttribute ("id", id)->getStringAttribute ("value"); };
    EXPECT_EQ (savedText ("b0_dynauto").getFloatValue(), 1.0f);
    EXPECT_EQ (savedText ("an_tilt").getFloatValue(), 3.0f);
    EXPECT_EQ (savedText ("b0_freq").getFloatValue(), 10.0f);
    EXPECT_EQ (savedText ("out_gain"), "-3.25");

    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (saveState (processor), saved);
}

// An entry for no parameter (a newer version's, or damage) is saved with the state it came in, but
// a later restore that lacks it does not bring it back: it would otherwise be saved with every
// state and preset from then on.
TEST (HostState, AnUnknownEntryEndsWithTheStateThatBroughtIt)
{
    KeltoProcessor processor;
    const auto fresh = saveState (processor);
    const auto blob = blobFromText ("<KeltoState><PARAM id=\"out_gain\" value=\"-6\"/>"
                                    "<PARAM id=\"nope\" value=\"1\"/></KeltoState>");
    const auto savesUnknownEntry = [&processor]
    {
        const auto saved = saveState (processor);
        const auto xml = stateEncoding::decodeBlob (saved.getData(), static_cast<int> (saved.getSize()));
        return xml != nullptr && xml->getChildByAttribute ("id", "nope") != nullptr;
    };

    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (savesUnknownEntry());

    processor.setStateInformation (fresh.getData(), static_cast<int> (fresh.getSize()));
    EXPECT_FALSE (savesUnknownEntry());
    EXPECT_EQ (saveState (processor), fresh);
}

// The tree would keep every entry and save them all, the earlier ones with values the parameter
// no longer holds, and each restore would round the value through its range once more.
TEST (HostState, ARepeatedParameterCountsOnceWithItsLastValue)
{
    KeltoProcessor processor;
    const auto blob = blobFromText ("<KeltoState><PARAM id=\"b2_dynatk\" value=\"3.000001430511475\"/>"
                                    "<PARAM id=\"out_gain\" value=\"-6\"/>"
                                    "<PARAM id=\"b2_dynatk\" value=\"6.000001430511475\"/></KeltoState>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_NEAR (processor.getParameterTree().getRawParameterValue ("b2_dynatk")->load(), 6.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("out_gain")->load(), -6.0f);

    const auto saved = saveState (processor);
    const auto xml = stateEncoding::decodeBlob (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    int entries = 0;
    for (const auto* child : xml->getChildIterator())
        entries += child->getStringAttribute ("id") == "b2_dynatk" ? 1 : 0;
    EXPECT_EQ (entries, 1);

    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (saveState (processor), saved);
}

// The parameter tree takes the first child with a parameter's id as its entry, whatever its type: a child
// of another type is not read (its value was read by JUCE's parser, whose exponent overflowed on this
// one), and not saved again.
TEST (HostState, AChildOfAnotherTypeIsNoParameterEntry)
{
    KeltoProcessor processor;
    const auto blob = blobFromText ("<KeltoState><AM id=\"b0_freq\" value=\"101e30555555555555555555555555555555555.0\"/>"
                                    "<PARAM id=\"b0_freq\" value=\"1000\"/></KeltoState>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("b0_freq")->load(), 1000.0f);

    const auto saved = saveState (processor);
    const auto xml = stateEncoding::decodeBlob (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("AM"), nullptr);
}

// The host may restore state from its own thread while audio runs: the audio stays finite and
// the restore completes.
TEST (HostState, RestoreFromAnotherThreadWhileProcessing)
{
    KeltoProcessor source;
    configure (source);
    setPlain (source, "oversample", 1.0f);
    const auto saved = saveState (source);

    zarvo::test::ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&]
                       {
                           const auto input = zarvo::test::makeSine (harness.totalChannels(), 256, 440.0, 48000.0);
                           auto block = input;
                           juce::MidiBuffer midi;
                           while (!stop.load())
                           {
                               block.makeCopyOf (input, true);
                               harness.processor.processBlock (block, midi);
                               for (int i = 0; i < 256; ++i)
                                   if (!std::isfinite (block.getSample (0, i)))
                                       ++nonFinite;
                           }
                       });

    for (int i = 0; i < 50; ++i)
        harness.processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    stop.store (true);
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (parameterValues (harness.processor), parameterValues (source));
}
