// What the session dock costs the message thread, on a private region with real published
// spectra: one paint of the 546 x 760 dock with full histories for 2, 3, 9 and 33 lanes (the dock
// repaints every 33 ms while shown), and one data update of 33 lanes. The baseline is drawing an
// opaque image of the dock's size, the least any component of that size costs to show.
#include "view/EqView.h"
#include "platform/SharedMemory.h"
#include "ui/LinkDock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>

#include <unistd.h>

namespace
{
using namespace kelto;

constexpr int kDockWidth = 546, kDockHeight = 760;
constexpr int kHop = 2048; // samples between two published spectra

/** An instance with its editor's view and dock, and other tracks publishing noise, on a region of
    their own; the dock has run long enough to fill every history. */
struct DockSession
{
    explicit DockSession (int lanes) : name ("/zarvo-dock-bench-" + std::to_string (::getpid()))
    {
        bus = link::LinkBus::shared (name);
        processor = std::make_unique<KeltoProcessor> (bus);
        for (int i = 0; i < lanes - 2; ++i)
        {
            auto member = std::make_unique<link::LinkMember>();
            member->open (bus);
            member->setSampleRate (48000.0);
            member->publishTrackName ("Track " + juce::String (i + 2), false);
            member->publishColour (0xff3fa7e0);
            others.push_back (std::move (member));
        }

        view = std::make_unique<view::EqView> (*processor);
        dock = std::make_unique<ui::LinkDock> (*view);
        dock->setSize (kDockWidth, kDockHeight);

        for (int update = 0; update < 24; ++update)
        {
            publishNoise (update == 0 ? 8192 + kHop : kHop);
            std::this_thread::sleep_for (std::chrono::milliseconds (52));
            dock->timerCallback();
        }
    }

    ~DockSession()
    {
        dock.reset();
        view.reset();
        others.clear();
        processor.reset();
        bus.reset();
        platform::SharedMemory::remove (name);
    }

    void publishNoise (int samples)
    {
        std::vector<float> noise ((size_t) samples);
        for (auto& member : others)
        {
            for (auto& sample : noise)
                sample = level (random) * white (random);
            const float* channels[] = { noise.data() };
            member->publishStream (link::LinkMember::kPostStream, channels, 1, samples);
            member->publishBlock (samples);
        }
    }

    std::string name;
    std::shared_ptr<link::LinkBus> bus;
    std::unique_ptr<KeltoProcessor> processor;
    std::vector<std::unique_ptr<link::LinkMember>> others;
    std::unique_ptr<view::EqView> view;
    std::unique_ptr<ui::LinkDock> dock;
    std::mt19937 random { 7 };
    std::uniform_real_distribution<float> white { -1.0f, 1.0f }, level { 0.05f, 0.5f };
};

void BM_DockSizedImage (benchmark::State& state)
{
    juce::Image source (juce::Image::RGB, kDockWidth, kDockHeight, true);
    juce::Image target (juce::Image::ARGB, kDockWidth, kDockHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.drawImageAt (source, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_DockSizedImage)->Unit (benchmark::kMicrosecond);

void BM_DockPaint (benchmark::State& state)
{
    DockSession session ((int) state.range (0));
    juce::Image target (juce::Image::ARGB, kDockWidth, kDockHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        session.dock->paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_DockPaint)->Arg (2)->Arg (3)->Arg (9)->Arg (33)->Unit (benchmark::kMicrosecond);

void BM_DockUpdate (benchmark::State& state)
{
    DockSession session ((int) state.range (0));
    for (auto _ : state)
    {
        // Fresh spectra from every track, and the 50 ms that let the next tick update.
        state.PauseTiming();
        session.publishNoise (kHop);
        std::this_thread::sleep_for (std::chrono::milliseconds (51));
        state.ResumeTiming();
        session.dock->timerCallback();
    }
}
BENCHMARK (BM_DockUpdate)->Arg (33)->Iterations (40)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // fonts and the processors' timers need it
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
