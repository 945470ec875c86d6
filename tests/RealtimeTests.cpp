// After prepare, processing allocates nothing: every layout, block size (including blocks larger
// than prepared), oversampling factor, bypass state and the host's own bypass. Host automation
// with the editor open wakes nothing of the editor on the audio thread: its controls still follow.
#include "AllocationCounter.h"
#include "LockCounter.h"
#include "MessageLoop.h"
#include "ProcessorHarness.h"
#include "ui/KeltoEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

using zarvo::test::AllocationCounter;
using zarvo::test::LockCounter;
using zarvo::test::makeSine;
using zarvo::test::ProcessorHarness;

namespace
{
struct Case
{
    int mainChannels, sidechainChannels, preparedBlock;
    float oversample;
};

class NoAllocation : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (NoAllocation, WhileProcessing)
{
    const auto c = GetParam();
    ProcessorHarness harness (c.mainChannels, c.sidechainChannels);
    harness.set ("oversample", c.oversample);
    harness.set ("b0_used", 1.0f);
    harness.prepare (48000.0, c.preparedBlock);

    // Every buffer is made before counting starts.
    const int sizes[] = { 1, 17, c.preparedBlock, 3 * c.preparedBlock + 5 };
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int n : sizes)
        blocks.push_back (makeSine (harness.totalChannels(), n, 440.0, 48000.0));
    juce::MidiBuffer midi;

    std::size_t allocations = 0;
    for (int round = 0; round < 3; ++round)
    {
        // Parameter changes come from the host, outside the audio callback.
        harness.set ("bypass", round == 1 ? 1.0f : 0.0f);
        harness.set ("oversample", round == 2 ? 2.0f - c.oversample : c.oversample);

        AllocationCounter counter;
        for (auto& block : blocks)
            harness.processor.processBlock (block, midi);
        for (auto& block : blocks)
            harness.processor.processBlockBypassed (block, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P (Layouts, NoAllocation,
                          testing::Values (Case { 2, 0, 512, 0 }, Case { 1, 0, 256, 0 }, Case { 2, 2, 512, 1 },
                                           Case { 2, 1, 64, 2 }, Case { 1, 2, 16, 1 }));

TEST (AllocationCounter, SeesAllocations)
{
    AllocationCounter counter;
    juce::AudioBuffer<float> buffer (2, 1024);
    std::vector<int> values (100, 1);
    EXPECT_EQ (std::accumulate (values.begin(), values.end(), 0), 100);
    EXPECT_GE (counter.count(), 2u);
}

//==============================================================================
namespace
{
/** What the audio thread counted: the host's automation calls apart from the blocks. */
struct AudioThreadCounts
{
    std::size_t automationAllocations = 0, automationLocks = 0, blockAllocations = 0, blockLocks = 0;
};

// As the plug-in wrappers deliver host automation: the value, then the parameter's listeners, all on
// the thread that calls, which is the audio thread for automation read in the audio callback.
void automate (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

float automatedValue (int block) { return block % 2 == 0 ? 0.2f : 0.8f; }

// Where the host leaves every automated parameter before a run: neither of the automated values, so
// that the first block changes them all and a control showing the last one has followed.
constexpr float kValueBeforeRun = 0.4f;
constexpr int kAutomatedBlocks = 200;

/** Runs blocks on an audio thread of their own, the host automating every parameter before each,
    while this thread, the message thread, runs the message loop: the editor's timers run here. */
AudioThreadCounts automateWhileProcessing (ProcessorHarness& harness,
                                           const std::vector<juce::RangedAudioParameter*>& automated)
{
    for (auto* parameter : automated)
        parameter->setValueNotifyingHost (kValueBeforeRun);

    auto block = makeSine (harness.totalChannels(), 256, 440.0, 48000.0);
    AudioThreadCounts counts;
    std::atomic<bool> done { false };

    std::thread audio ([&] {
        juce::MidiBuffer midi;
        for (int b = 0; b < kAutomatedBlocks; ++b)
        {
            {
                AllocationCounter allocations;
                LockCounter locks;
                for (auto* parameter : automated)
                    automate (*parameter, automatedValue (b));
                counts.automationAllocations += allocations.count();
                counts.automationLocks += locks.count();
            }
            {
                AllocationCounter allocations;
                LockCounter locks;
                harness.processor.processBlock (block, midi);
                counts.blockAllocations += allocations.count();
                counts.blockLocks += locks.count();
            }
            // Some real time between blocks, so that the message thread runs between them.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done.store (true);
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    audio.join();
    return counts;
}
} // namespace

TEST (Realtime, HostAutomationWithTheEditorOpenWakesNothingOfTheEditorOnTheAudioThread)
{
    ProcessorHarness harness;
    harness.set ("b0_used", 1.0f);
    harness.processor.setSelectedBand (0);
    harness.prepare (48000.0, 256);

    // Parameters with controls in the editor: header switches, the output slider, the band's panel.
    std::vector<juce::RangedAudioParameter*> automated;
    for (const char* id :
         { "bypass", "delta", "mr_on", "out_gain", "b0_on", "b0_dyn", "b0_freq", "b0_gain", "b0_q" })
        automated.push_back (harness.processor.getParameterTree().getParameter (id));

    // JUCE's own listener lists take locks on every host change whoever listens: what the editor
    // may add is measured against the same automation with no editor open.
    const auto closed = automateWhileProcessing (harness, automated);

    auto editor = std::make_unique<kelto::ui::KeltoEditor> (harness.processor);
    ASSERT_EQ (editor->getBandPanel().getBand(), 0);
    const auto open = automateWhileProcessing (harness, automated);

    EXPECT_EQ (open.automationAllocations, closed.automationAllocations);
    EXPECT_EQ (open.blockAllocations, 0u);
    if (LockCounter::isAvailable())
    {
        EXPECT_EQ (open.automationLocks, closed.automationLocks)
            << "the editor added " << (long long) open.automationLocks - (long long) closed.automationLocks
            << " locks to the host's automation calls";
        EXPECT_EQ (open.blockLocks, 0u);
    }

    // The controls show what the host automated last once the message thread has looked.
    const auto last = automatedValue (kAutomatedBlocks - 1);
    auto& tree = harness.processor.getParameterTree();
    auto& bypass = editor->getHeader().getButton (kelto::ui::HeaderBar::Control::bypass);
    auto& output = editor->getFooter().getOutputSlider();
    auto& mainDial = editor->getBandPanel().getMainDial();
    EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([&] {
        return bypass.getToggleState() == (last >= 0.5f)
               && std::abs (output.getValue() - tree.getParameter ("out_gain")->convertFrom0to1 (last)) < 1.0e-3
               && mainDial.getNumRings() == 3 && std::abs (mainDial.getValue (2) - last) < 1.0e-5f;
    })) << "bypass " << bypass.getToggleState() << ", output " << output.getValue() << ", gain ring "
        << (mainDial.getNumRings() == 3 ? mainDial.getValue (2) : -1.0f);
    editor.reset();
}
