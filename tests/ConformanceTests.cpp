// The checks a strict plug-in validator makes, made stricter: every parameter's metadata and value
// texts, a state round trip that restores every value exactly and saves the same bytes again, and
// processing at every common rate, block pattern and layout while the host automates parameters on
// the audio thread and the message thread sets parameters, saves and restores state. Inside
// processBlock nothing allocates or locks, and no output sample is NaN, infinite or subnormal.
#include "AllocationCounter.h"
#include "LockCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace kelto;
using zarvo::test::AllocationCounter;
using zarvo::test::LockCounter;
using zarvo::test::ProcessorHarness;

namespace
{
// Keeps the processor's parameter order, so equal indices in two processors mean the same
// parameter. One that is not a RangedAudioParameter becomes a null entry, which the metadata test
// asserts against; the other tests dereference without checking.
std::vector<juce::RangedAudioParameter*> rangedParameters (KeltoProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : processor.getParameters())
        result.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
    return result;
}

// Normalised values a validator tries: the ends, the default, and values between steps.
std::vector<float> probeValues (const juce::RangedAudioParameter& parameter)
{
    return { 0.0f, 1.0e-6f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.77f, 0.999999f, 1.0f, parameter.getDefaultValue() };
}

// The normalised value a discrete parameter actually holds for v.
float snapped (const juce::RangedAudioParameter& parameter, float v)
{
    // The trip through the real range snaps to a legal step: for a switch from 0 to 1 in steps of
    // 1, 0.77 becomes 1 and returns as 1.0.
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (v));
}

// Zero has its own class, FP_ZERO, so digital silence does not count as subnormal.
bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }
} // namespace

TEST (Conformance, EveryParameterHasConsistentMetadata)
{
    KeltoProcessor processor;
    std::set<juce::String> ids, names;

    for (auto* parameter : rangedParameters (processor))
    {
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (parameter->paramID.toStdString());

        EXPECT_TRUE (ids.insert (parameter->paramID).second) << "duplicate ID";
        // Asking for up to 1024 characters avoids truncation, which could make two different long
        // names look equal.
        EXPECT_TRUE (names.insert (parameter->getName (1024)).second) << "duplicate name";
        EXPECT_FALSE (parameter->getName (1024).isEmpty());
        for (int length : { 1, 4, 8, 16 })
            EXPECT_LE (parameter->getName (length).length(), length);

        const float defaultValue = parameter->getDefaultValue();
        EXPECT_TRUE (defaultValue >= 0.0f && defaultValue <= 1.0f);
        EXPECT_EQ (parameter->getValue(), defaultValue);

        const int steps = parameter->getNumSteps();
        if (parameter->isDiscrete())
        {
            EXPECT_GE (steps, 2);
            EXPECT_LE (steps, 64);
            EXPECT_EQ (parameter->getAllValueStrings().size(), steps);
            // The default has to sit exactly on a step, or resetting the parameter would hold a
            // value that its own range would move.
            EXPECT_EQ (snapped (*parameter, defaultValue), defaultValue);
        }
        else
        {
            EXPECT_EQ (steps, juce::AudioProcessor::getDefaultNumParameterSteps());
        }
        // The equality works both ways: an Off/On parameter must call itself boolean, and a
        // two-way choice with other texts must not.
        EXPECT_EQ (parameter->isBoolean(), steps == 2 && parameter->getAllValueStrings() == juce::StringArray ({ "Off", "On" }));

        for (float v : probeValues (*parameter))
        {
            parameter->setValue (v);
            const float held = parameter->getValue();
            EXPECT_TRUE (held >= 0.0f && held <= 1.0f) << v;
            // A discrete parameter may hold the raw value or the snapped one. Snapping both sides
            // accepts either, as long as they mean the same step.
            if (parameter->isDiscrete())
                EXPECT_EQ (snapped (*parameter, held), snapped (*parameter, v)) << v;
            else
                EXPECT_NEAR (held, v, 1.0e-6f) << v;
        }
        // Put back so that the parameters after this one are checked with it at its default.
        parameter->setValue (defaultValue);
    }
}

TEST (Conformance, EveryValueTextRoundTrips)
{
    KeltoProcessor processor;

    for (auto* parameter : rangedParameters (processor))
    {
        SCOPED_TRACE (parameter->paramID.toStdString());

        for (float v : probeValues (*parameter))
        {
            const auto text = parameter->getText (v, 1024);
            ASSERT_FALSE (text.isEmpty()) << v;

            // Reading the text back lands on a value that shows the same text.
            const float parsed = parameter->getValueForText (text);
            // NaN fails both comparisons, so this catches it as well as values outside the range.
            ASSERT_TRUE (parsed >= 0.0f && parsed <= 1.0f) << text;
            // Texts are compared, not values, because a text may round: a continuous parameter
            // cannot always get 1/3 back from what it displays. A discrete one must return to its
            // exact step.
            EXPECT_EQ (parameter->getText (parsed, 1024), text) << v;
            if (parameter->isDiscrete())
                EXPECT_EQ (parsed, snapped (*parameter, v)) << text;
        }

        // Text typed by a user or sent by a host is never turned into an unusable value.
        for (const char* typed : { "", " ", "abc", "nan", "inf", "-inf", "1e999", "-1e999", "0x7f", "--3", "\xc3\xa9" })
        {
            // The last entry is a two-byte UTF-8 letter, so the bytes are decoded as UTF-8.
            // Others, such as 1e999, exceed the range of a double and could parse as infinity.
            const float parsed = parameter->getValueForText (juce::String::fromUTF8 (typed));
            EXPECT_TRUE (parsed >= 0.0f && parsed <= 1.0f) << typed;
        }
    }
}

TEST (Conformance, RandomStateRoundTripIsExactAndByteIdentical)
{
    // The fixed seed gives the same values in each run, so a failing round can be repeated.
    std::mt19937 random (20261213);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 8; ++round)
    {
        KeltoProcessor original;
        for (auto* parameter : rangedParameters (original))
            parameter->setValueNotifyingHost (unit (random));
        original.setTrackName ("Track " + juce::String (round) + " \xe2\x80\x94 take");
        // Angle brackets, ampersand and quotes have a meaning in markup, so they show whether the
        // saved text is escaped and read back unchanged.
        original.setMakeRoomSource ("Kick <&> \"Snare\"");
        original.setSelectedBand (round % 24);
        // The two remainders mix the flags: round 0 sets both, round 1 neither, round 2 only the
        // mix and round 3 only the overlay.
        original.setMixOpen (round % 2 == 0);
        original.setOverlayOn (round % 3 == 0);

        juce::MemoryBlock saved;
        original.getStateInformation (saved);

        // A fresh processor starts from its defaults, so a random value can reach it only through
        // the saved bytes.
        KeltoProcessor restored;
        restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

        const auto before = rangedParameters (original);
        const auto after = rangedParameters (restored);
        // A switch may hold any value a host sent it (JUCE keeps 0.72 as 0.72); its state is
        // what that value means.
        for (size_t i = 0; i < before.size(); ++i)
        {
            const float expected = before[i]->isDiscrete() ? snapped (*before[i], before[i]->getValue()) : before[i]->getValue();
            ASSERT_EQ (after[i]->getValue(), expected) << before[i]->paramID;
        }

        EXPECT_EQ (restored.getUserTrackName(), original.getUserTrackName());
        EXPECT_EQ (restored.getMakeRoomSource(), original.getMakeRoomSource());
        EXPECT_EQ (restored.getSelectedBand(), original.getSelectedBand());
        EXPECT_EQ (restored.isMixOpen(), original.isMixOpen());
        EXPECT_EQ (restored.isOverlayOn(), original.isOverlayOn());

        juce::MemoryBlock savedAgain;
        restored.getStateInformation (savedAgain);
        // Comparing bytes also catches differences that the getters above would not show, such as
        // entries written in another order.
        EXPECT_EQ (savedAgain, saved) << "round " << round;
    }
}

//==============================================================================
namespace
{
// The numeric value indexes blockNames and enters the random seed, so a new pattern needs its name
// at the same position there.
enum class Blocks
{
    one,
    seventeen,
    sixtyFour,
    fiveTwelve,
    fourKilo,
    random,
    largerThanPrepared
};

// Channel counts of the main bus and the sidechain; 0 means no sidechain.
struct Layout
{
    const char* name;
    int main, sidechain;
};

using MatrixCase = std::tuple<double, Blocks, Layout>;

const char* blockNames[] = { "Block1", "Block17", "Block64", "Block512", "Block4096", "RandomBlocks", "BlocksLargerThanPrepared" };

// Test names and CTest's list show these instead of their bytes.
void PrintTo (Blocks blocks, std::ostream* out) { *out << blockNames[static_cast<int> (blocks)]; }
void PrintTo (const Layout& layout, std::ostream* out) { *out << layout.name; }

// prepared is the block size announced to the processor, while sizes are the blocks really sent,
// which may be longer. planBlocks first fills sizes with a short pattern and then replaces it with
// the whole run.
struct BlockPlan
{
    int prepared;
    std::vector<int> sizes;
};

BlockPlan planBlocks (Blocks pattern, double rate, std::mt19937& random)
{
    auto fixed = [] (int size) { return BlockPlan { size, { size } }; };
    BlockPlan plan;
    switch (pattern)
    {
        case Blocks::one: plan = fixed (1); break;
        case Blocks::seventeen: plan = fixed (17); break;
        case Blocks::sixtyFour: plan = fixed (64); break;
        case Blocks::fiveTwelve: plan = fixed (512); break;
        case Blocks::fourKilo: plan = fixed (4096); break;
        // An empty pattern marks random sizes, drawn below from 1 to 1024.
        case Blocks::random: plan = { 1024, {} }; break;
        case Blocks::largerThanPrepared: plan = { 256, { 257, 1000, 4099 } }; break;
    }

    // A quarter of a second of audio, and never fewer than three blocks.
    const int total = juce::jmax (static_cast<int> (rate / 4), 3 * juce::jmax (plan.prepared, 4099));
    // At 44.1 and 48 kHz a quarter of a second is 11025 or 12000 samples, so the minimum of 3 *
    // 4099 = 12297 decides; from 88.2 kHz on the duration does.
    std::vector<int> sizes;
    std::uniform_int_distribution<int> anySize (1, plan.prepared);
    // The pattern repeats until the total is reached, and the last block is not cut short. With
    // 4096 at 48 kHz, three blocks give 12288, just under 12297, so a fourth follows.
    for (int done = 0, i = 0; done < total; ++i)
    {
        const int size = plan.sizes.empty() ? anySize (random) : plan.sizes[static_cast<size_t> (i) % plan.sizes.size()];
        sizes.push_back (size);
        done += size;
    }
    plan.sizes = std::move (sizes);
    return plan;
}

// GoogleTest accepts only letters, digits and underscores in these names, hence the rate as an
// integer: 48000Hz_Block64_Stereo.
std::string caseName (const testing::TestParamInfo<MatrixCase>& info)
{
    const auto& [rate, blocks, layout] = info.param;
    return std::to_string (static_cast<int> (rate)) + "Hz_" + blockNames[static_cast<int> (blocks)] + "_" + layout.name;
}

/** What the audio thread saw over a whole run. */
struct AudioThreadRecord
{
    // Plain counters suffice: the audio thread alone writes them, and the test reads them after
    // joining it.
    std::size_t allocations = 0, locks = 0, nonFinite = 0, subnormal = 0, blocks = 0;
};

class ProcessingMatrix : public testing::TestWithParam<MatrixCase>
{
protected:
    // Four bands of every kind of work, so the run starts with a busy engine.
    static void startBusy (ProcessorHarness& harness)
    {
        // Bands 0 to 3 get types 0, 2, 4 and 6, frequencies 120, 480, 1080 and 1920, and gains
        // alternating between 9 and -12; the last two also switch dyn on.
        for (int band = 0; band < 4; ++band)
        {
            const auto prefix = "b" + juce::String (band) + "_";
            harness.set (prefix + "used", 1.0f);
            harness.set (prefix + "type", static_cast<float> (band * 2));
            harness.set (prefix + "freq", 120.0f * static_cast<float> (band + 1) * static_cast<float> (band + 1));
            harness.set (prefix + "gain", band % 2 == 0 ? 9.0f : -12.0f);
            harness.set (prefix + "dyn", band >= 2 ? 1.0f : 0.0f);
        }
        harness.set ("mr_on", 1.0f);
    }
};
} // namespace

TEST_P (ProcessingMatrix, NoAllocationLockOrBadSampleWhileEverythingChanges)
{
    const auto& [rate, blocks, layout] = GetParam();
    // Derived from the case, so each case repeats its own sequence: 48 kHz, Block64 and Stereo
    // give 48000 + 262 + 14 = 48276.
    std::mt19937 random (static_cast<unsigned> (rate) + 131u * static_cast<unsigned> (blocks) + 7u * static_cast<unsigned> (layout.main + 3 * layout.sidechain));

    ProcessorHarness harness (layout.main, layout.sidechain);
    auto& processor = harness.processor;
    startBusy (harness);
    const auto plan = planBlocks (blocks, rate, random);
    // The plan may exceed the prepared size, so the storage is made for its longest block and
    // serves the whole run.
    const int largest = *std::max_element (plan.sizes.begin(), plan.sizes.end());
    harness.prepare (rate, plan.prepared);

    const int channels = harness.totalChannels();
    const int mainChannels = layout.main; // structured bindings cannot be captured in C++17
    juce::AudioBuffer<float> storage (channels, largest);
    const auto parameters = rangedParameters (processor);

    std::atomic<bool> audioDone { false };
    AudioThreadRecord record;
    // Both seeds are drawn before the thread starts, since a generator must not be shared between
    // threads without locking. Each thread then runs its own.
    const auto hostSeed = random(), editorSeed = random();

    // The audio thread: host automation of one random parameter every 32 samples, then the block.
    std::thread audio ([&]
    {
        std::mt19937 hostRandom (hostSeed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<size_t> anyParameter (0, parameters.size() - 1);
        std::normal_distribution<float> noise (0.0f, 0.15f);
        juce::MidiBuffer midi;
        double phase = 0.0;
        int sinceChange = 0;

        for (int size : plan.sizes)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    storage.setSample (c, i, noise (hostRandom) + (c < mainChannels ? 0.4f * static_cast<float> (std::sin (phase + 0.01 * i)) : 0.0f));
            // Carries the sine on across block boundaries, so a new block brings no jump of its
            // own in the input.
            phase += 0.01 * size;

            // The remainder carries over: with blocks of 17 the first changes nothing, the second
            // reaches 34, makes one change and leaves 2. A block of 4096 gets 128 changes at once.
            // They happen before the counters exist, so allocations in parameter listeners are not
            // charged to processBlock.
            for (sinceChange += size; sinceChange >= 32; sinceChange -= 32)
                parameters[anyParameter (hostRandom)]->setValueNotifyingHost (unit (hostRandom));

            // Refers to the storage without copying, so the block is processed in place and
            // refilled on the next pass.
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, size);
            {
                // The inner scope holds little besides processBlock, and the tallies are read
                // before it closes. Allocations by the message thread stay out, as the allocation
                // count is per thread.
                AllocationCounter allocations;
                LockCounter locks;
                processor.processBlock (block, midi);
                record.allocations += allocations.count();
                record.locks += locks.count();
            }
            harness.playHead.position += size;
            ++record.blocks;

            for (int c = 0; c < mainChannels; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float x = block.getSample (c, i);
                    // Bad samples are summed here and checked once after the run, instead of
                    // reporting a failure for each sample from this thread.
                    record.nonFinite += std::isfinite (x) ? 0 : 1;
                    record.subnormal += isSubnormal (x) ? 1 : 0;
                }
        }
        audioDone.store (true);
    });

    // The message thread meanwhile: the editor moves parameters, the host saves and restores
    // state, and the housekeeping timer runs.
    std::mt19937 editorRandom (editorSeed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<size_t> anyParameter (0, parameters.size() - 1);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Each step moves one parameter; step 3 of every eight saves and step 7 restores. The restored
    // state is thus four steps old, and many parameters can jump together while a block is being
    // processed.
    for (int step = 0; !audioDone.load(); ++step)
    {
        parameters[anyParameter (editorRandom)]->setValueNotifyingHost (unit (editorRandom));
        if (step % 8 == 3)
            processor.getStateInformation (saved);
        if (step % 8 == 7)
            processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        // This test occupies the message thread, so timers and posted messages run only while it
        // dispatches them, here for about 2 ms per step.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    // Joining comes before the checks because it makes the audio thread's writes to record visible
    // here.
    audio.join();

    EXPECT_EQ (record.allocations, 0u);
    if (LockCounter::isAvailable())
        EXPECT_EQ (record.locks, 0u);
    EXPECT_EQ (record.nonFinite, 0u);
    EXPECT_EQ (record.subnormal, 0u);
    // Shows that the whole plan was processed; without it, zero counts could also come from a run
    // that did nothing.
    EXPECT_EQ (record.blocks, plan.sizes.size());
}

// Five rates, seven block patterns and three layouts combine into 105 cases.
INSTANTIATE_TEST_SUITE_P (Conformance, ProcessingMatrix,
                          testing::Combine (testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                                            testing::Values (Blocks::one, Blocks::seventeen, Blocks::sixtyFour,
                                                             Blocks::fiveTwelve, Blocks::fourKilo, Blocks::random,
                                                             Blocks::largerThanPrepared),
                                            testing::Values (Layout { "Mono", 1, 0 }, Layout { "Stereo", 2, 0 },
                                                             Layout { "StereoWithSidechain", 2, 2 })),
                          caseName);

// Backs up the matrix test: zero locks there means something only if the counter notices both
// kinds of mutex.
TEST (LockCounter, SeesJuceAndStandardLocks)
{
    if (!LockCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the mutex functions";

    juce::CriticalSection section;
    std::mutex mutex;
    LockCounter counter;
    {
        const juce::ScopedLock lock (section);
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    // Exactly one for each lock taken, so unlocking must not add to the count.
    EXPECT_EQ (counter.count(), 2u);
}
