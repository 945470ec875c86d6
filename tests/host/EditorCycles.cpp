/*
 * Opens and closes the plug-in's editor again and again while a second thread feeds the plug-in
 * audio, and returns the number of failures. The calling thread runs the message loop in short
 * stretches, and the audio thread's block counter, read before and after such a stretch, shows
 * whether processing went on. The first failed cycle ends the loop, but the closing checks still
 * run. The desktop's window count is compared only after the audio thread has been joined.
 */
#include "EditorCycles.h"

#include "HostLoop.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
using hostLoop::kBlock;
using hostLoop::kRate;
constexpr int kShownMs = 150;         // long enough for the editor's timers to tick and paint
constexpr int kWindowTimeoutMs = 5000;

// Waits by dispatching messages instead of sleeping, since JUCE timers, painting and window events
// need the message loop to run.
void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    hostLoop::runMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; });
}

void report (const juce::String& message)
{
    std::fprintf (stderr, "plugin-host editor-cycles: %s\n", message.toRawUTF8());
}

/** Feeds the plug-in a tone in real time on a thread of its own and counts the blocks. */
class AudioThread
{
public:
    // The thread starts last, so processBlock cannot run before prepareToPlay has returned.
    explicit AudioThread (juce::AudioProcessor& p) : processor (p)
    {
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        worker = std::thread ([this] { run(); });
    }

    // The join lets a block in progress finish first; releaseResources must not overlap
    // processBlock.
    ~AudioThread()
    {
        running = false;
        worker.join();
        processor.releaseResources();
    }

    long long blocks() const noexcept { return processed.load(); }

private:
    void run()
    {
        // processBlock reads its input from and writes its output to the same buffer, so the
        // larger count is needed: 2 inputs and 4 outputs give 4 channels.
        juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(),
                                                     processor.getTotalNumOutputChannels()), kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * kBlock / kRate));
        auto next = std::chrono::steady_clock::now();
        double phase = 0.0;
        while (running)
        {
            // The block is refilled each time because processBlock has overwritten it. The phase
            // carries over between blocks, which keeps the tone free of jumps.
            for (int i = 0; i < kBlock; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / kRate)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, 0.25f * (float) std::sin (phase));
            processor.processBlock (buffer, midi);
            ++processed;
            // The deadline advances from the previous deadline, not from the current time, so
            // small delays do not add up. After a stall, blocks run back to back until the
            // schedule is met again.
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<long long> processed { 0 };
    std::thread worker;
};

// Gives up after 500 steps of 10 ms, about five seconds; a window that already shows returns at
// once.
bool waitUntilShowing (juce::Component& window)
{
    for (int waited = 0; waited < kWindowTimeoutMs && ! window.isShowing(); waited += 10)
        runMessagesFor (10);
    return window.isShowing();
}

/** One open and close; false with the reason printed. */
bool cycleOnce (juce::AudioPluginInstance& plugin, const AudioThread& audio, int cycle)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        report ("cycle " + juce::String (cycle) + ": the plug-in made no editor");
        return false;
    }

    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    if (! waitUntilShowing (*editor))
    {
        report ("cycle " + juce::String (cycle) + ": the editor's window never showed");
        return false;
    }

    const auto blocksBefore = audio.blocks();
    runMessagesFor (kShownMs);
    const auto blocksAfter = audio.blocks();

    // The processor must drop its pointer to the active editor before the editor is destroyed, or
    // the next createEditorIfNeeded could hand back a dead one.
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    runMessagesFor (10);

    // One new block is enough: 200 before and 201 after passes, 200 and 200 fails.
    if (blocksAfter <= blocksBefore)
    {
        report ("cycle " + juce::String (cycle) + ": the audio thread processed no block while the editor was open ("
                + juce::String (blocksBefore) + " blocks before and after)");
        return false;
    }
    return true;
}
} // namespace

int runEditorCycles (juce::AudioPluginInstance& plugin, int cycles)
{
    // Taken before the first editor opens, so windows that already exist are not counted as left
    // over.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    int failures = 0;
    {
        // The enclosing braces end the audio thread's life, joining it before the windows are
        // counted.
        AudioThread audio (plugin);
        for (int cycle = 1; cycle <= cycles && failures == 0; ++cycle)
        {
            if (! cycleOnce (plugin, audio, cycle))
                ++failures;
            else if (cycle % 10 == 0)
                std::printf ("cycle %d: %lld blocks processed\n", cycle, audio.blocks());
            std::fflush (stdout);
        }

        // The audio thread still runs once the last editor is gone.
        const auto blocks = audio.blocks();
        runMessagesFor (100);
        if (audio.blocks() <= blocks)
        {
            report ("the audio thread stopped after the last editor closed");
            ++failures;
        }
        std::printf ("%d cycles done; stopping the audio\n", cycles);
        std::fflush (stdout);
    }

    const int windowsAfter = juce::Desktop::getInstance().getNumComponents();
    if (windowsAfter != windowsBefore)
    {
        report (juce::String (windowsAfter - windowsBefore) + " windows left on the desktop after "
                + juce::String (cycles) + " cycles");
        ++failures;
    }
    return failures;
}
