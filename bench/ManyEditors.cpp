// Many editors in one process: eight instances on a private session link, their audio processed in
// real time on an audio thread, first with no editor and then with all eight editors open in real
// windows at scale 1 with the session dock shown. Reports, for both runs of the same length, how
// late the ticks of a 16 ms message-thread timer came (the graph's refresh period: every timer of
// the editors shares the message thread with it) and how long the audio thread took per block of
// all eight instances; the figures with editors are given as ratios against the run without.
// Needs a display (xvfb-run -a zarvo-many-editors [SECONDS] [--no-dock]); --no-dock leaves the
// session dock closed, to tell its share from the rest of the editor's.
#include "link/LinkBus.h"
#include "platform/SharedMemory.h"
#include "plugin/KeltoProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kInstances = 8;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kTimerMs = 16;
constexpr double kLateMs = 4.0; // a tick counts as late when it comes this much after its period

double millisecondsBetween (Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli> (b - a).count();
}

/** Sorted copy's value at a fraction (0.5 the median, 0.99 the 99th percentile). */
double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) std::lround (fraction * (double) (values.size() - 1))];
}

/** The eight instances' audio, one block each per period, timed. */
class AudioThread
{
public:
    explicit AudioThread (std::vector<std::unique_ptr<kelto::KeltoProcessor>>& p) : processors (p)
    {
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        worker.join();
    }

    /** The block times (all instances, ms) since the last call. */
    std::vector<double> takeBlockTimes()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (times, {});
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * kBlock / kRate));
        auto next = Clock::now();
        std::uint32_t noise = 1;
        while (running)
        {
            const auto start = Clock::now();
            for (auto& processor : processors)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                    {
                        noise = noise * 1664525u + 1013904223u;
                        buffer.setSample (c, i, 0.2f * ((float) (noise >> 8) / 8388608.0f - 1.0f));
                    }
                processor->processBlock (buffer, midi);
            }
            const auto took = millisecondsBetween (start, Clock::now());
            {
                const std::lock_guard<std::mutex> guard (lock);
                times.push_back (took);
            }
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    std::vector<std::unique_ptr<kelto::KeltoProcessor>>& processors;
    std::atomic<bool> running { true };
    std::mutex lock; // only between this tool's two threads, never inside a processor
    std::vector<double> times;
    std::thread worker;
};

/** A 16 ms timer that notes how long each period really took. */
class ProbeTimer : private juce::Timer
{
public:
    void start()
    {
        intervals.clear();
        last = Clock::now();
        startTimer (kTimerMs);
    }

    std::vector<double> stop()
    {
        stopTimer();
        return intervals;
    }

private:
    void timerCallback() override
    {
        const auto now = Clock::now();
        intervals.push_back (millisecondsBetween (last, now));
        last = now;
    }

    Clock::time_point last;
    std::vector<double> intervals;
};

struct Figures
{
    double lateShare = 0.0, tickP99 = 0.0, tickMax = 0.0, blockMedian = 0.0, blockP99 = 0.0, blockMax = 0.0;
    size_t ticks = 0, blocks = 0;
};

Figures measure (AudioThread& audio, double seconds)
{
    ProbeTimer probe;
    audio.takeBlockTimes();
    probe.start();
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    const auto intervals = probe.stop();
    const auto blocks = audio.takeBlockTimes();

    Figures f;
    f.ticks = intervals.size();
    f.blocks = blocks.size();
    const auto late = std::count_if (intervals.begin(), intervals.end(),
                                     [] (double ms) { return ms > kTimerMs + kLateMs; });
    f.lateShare = intervals.empty() ? 0.0 : (double) late / (double) intervals.size();
    f.tickP99 = percentile (intervals, 0.99);
    f.tickMax = percentile (intervals, 1.0);
    f.blockMedian = percentile (blocks, 0.5);
    f.blockP99 = percentile (blocks, 0.99);
    f.blockMax = percentile (blocks, 1.0);
    return f;
}

double ratio (double a, double b) { return b > 0.0 ? a / b : 0.0; }

void report (const Figures& without, const Figures& with)
{
    std::printf ("%-44s %14s %14s %8s\n", "", "no editor", "8 editors", "ratio");
    std::printf ("%-44s %14zu %14zu\n", "16 ms timer ticks", without.ticks, with.ticks);
    // No late tick without editors leaves no ratio to give: the shares say it.
    std::printf ("%-44s %13.1f%% %13.1f%% %8s\n", "ticks late by more than 4 ms", 100.0 * without.lateShare,
                 100.0 * with.lateShare,
                 without.lateShare > 0.0 ? juce::String (ratio (with.lateShare, without.lateShare), 2).toRawUTF8() : "-");
    std::printf ("%-44s %11.2f ms %11.2f ms %8.2f\n", "tick period, 99th percentile", without.tickP99, with.tickP99,
                 ratio (with.tickP99, without.tickP99));
    std::printf ("%-44s %11.2f ms %11.2f ms %8.2f\n", "tick period, longest", without.tickMax, with.tickMax,
                 ratio (with.tickMax, without.tickMax));
    std::printf ("%-44s %14zu %14zu\n", "audio periods (8 blocks of 512 each)", without.blocks, with.blocks);
    std::printf ("%-44s %11.3f ms %11.3f ms %8.2f\n", "audio time per period, median", without.blockMedian,
                 with.blockMedian, ratio (with.blockMedian, without.blockMedian));
    std::printf ("%-44s %11.3f ms %11.3f ms %8.2f\n", "audio time per period, 99th percentile", without.blockP99,
                 with.blockP99, ratio (with.blockP99, without.blockP99));
    std::printf ("%-44s %11.3f ms %11.3f ms %8.2f\n", "audio time per period, longest", without.blockMax,
                 with.blockMax, ratio (with.blockMax, without.blockMax));
    std::printf ("(the audio period is %.2f ms)\n", 1000.0 * kBlock / kRate);
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0;
    bool dock = true;
    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--no-dock")
            dock = false;
        else
            seconds = juce::jlimit (1.0, 600.0, std::atof (argv[i]));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "zarvo-many-editors: no display (run it under xvfb-run -a)\n");
        return 1;
    }

    const auto regionName = "/zarvo-many-editors-" + std::to_string (::getpid());
    auto bus = kelto::link::LinkBus::shared (regionName);
    if (bus == nullptr)
    {
        std::fprintf (stderr, "zarvo-many-editors: cannot open a private session link\n");
        return 1;
    }

    std::vector<std::unique_ptr<kelto::KeltoProcessor>> processors;
    for (int i = 0; i < kInstances; ++i)
    {
        processors.push_back (std::make_unique<kelto::KeltoProcessor> (bus));
        processors.back()->setTrackName ("Track " + juce::String (i + 1));
        processors.back()->setRateAndBufferSizeDetails (kRate, kBlock);
        processors.back()->prepareToPlay (kRate, kBlock);
        processors.back()->setMixOpen (dock);
    }

    Figures without, with;
    {
        AudioThread audio (processors);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000); // spectra and histories fill
        without = measure (audio, seconds);

        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
        for (size_t i = 0; i < processors.size(); ++i)
        {
            editors.emplace_back (processors[i]->createEditorIfNeeded());
            editors.back()->setTopLeftPosition (40 + 24 * (int) i, 40 + 24 * (int) i);
            editors.back()->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editors.back()->setVisible (true);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        with = measure (audio, seconds);

        for (size_t i = 0; i < editors.size(); ++i)
            processors[i]->editorBeingDeleted (editors[i].get());
        editors.clear();
    }

    for (auto& processor : processors)
        processor->releaseResources();
    processors.clear();
    bus.reset();
    kelto::platform::SharedMemory::remove (regionName);

    std::printf ("8 instances on a private link, %.0f s each run, editors at scale 1 %s\n", seconds,
                 dock ? "with the session dock" : "without the session dock");
    report (without, with);
    return 0;
}
