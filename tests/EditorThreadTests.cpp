// An open editor paints and reads the EQ through its view while the host prepares and processes on
// a thread of its own: what the editor reads of the audio path (meters, dynamics, the Make Room cut,
// the sample rates, the reported latency) must be atomics, consistent snapshots or guarded. The thread
// stage runs this under ThreadSanitizer, which reports any plain value shared across the threads;
// elsewhere it can only fail by crashing.
#include "MessageLoop.h"
#include "ProcessorHarness.h"
#include "ui/KeltoEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
void setPlain (kelto::KeltoProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (EditorThreads, PaintsAndReadsWhileTheHostPreparesAndProcessesElsewhere)
{
    zarvo::test::ProcessorHarness harness (2, 2);
    auto& processor = harness.processor;
    // A dynamic band and Make Room on the sidechain, so that every display value moves.
    setPlain (processor, "b0_used", 1.0f);
    setPlain (processor, "b0_freq", 200.0f);
    setPlain (processor, "b0_gain", -6.0f);
    setPlain (processor, "b0_dyn", 1.0f);
    setPlain (processor, "mr_on", 1.0f);
    harness.prepare (48000.0, 256);

    kelto::ui::KeltoEditor editor (processor);
    editor.setSize (1296, 760);
    auto& view = editor.getView();

    // Each side keeps going until the other has done enough, so that they overlap however the
    // threads are scheduled.
    std::atomic<bool> done { false };
    std::atomic<int> paints { 0 };
    std::thread host ([&] {
        auto block = zarvo::test::makeSine (harness.totalChannels(), 256, 180.0, 48000.0);
        for (int round = 0; round < 6 || paints.load() < 10; ++round)
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.prepareToPlay (round % 2 == 0 ? 44100.0 : 48000.0, 256);
            for (int i = 0; i < 60; ++i)
                harness.process (block);
        }
        done = true;
    });

    float seen = 0.0f;
    while (!done)
    {
        zarvo::test::runMessageLoopFor (20);
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 0.5f);
        EXPECT_TRUE (picture.isValid());
        ++paints;

        const auto cut = view.makeRoomCutProfile();
        seen += cut[10] + view.makeRoomCutDb() + view.dynamicGainDb (0) + view.dynamicOverDb (0)
                + view.outputPeakDb (0) + view.inputPeakDb (1) + static_cast<float> (view.engineSampleRate() + view.analyserSampleRate());
    }
    host.join();
    EXPECT_TRUE (std::isfinite (seen));
}
