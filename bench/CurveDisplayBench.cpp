// One paint of the EQ graph as the editor repaints it on its 16 ms timer, at render scale 1 and 2,
// in two scenes. Busy: 24 bands of which 8 are dynamic and moving (a block of audio runs between
// paints, outside the timing), the pre, post and sidechain spectra on, and 8 other tracks of the
// session overlaid. Typical: 6 bands, one of them dynamic, the post spectrum alone, no other track.
// The baseline fills the same image with one colour in the same run; each graph case also reports
// its ratio to that fill as the counter "vs_fill".
//
// Where the time goes: valgrind --tool=callgrind --collect-atstart=no
//   --toggle-collect='*CurveDisplay::paint*' build/bench/zarvo-graph-bench
//   --benchmark_filter='graph/paint/scale:1' --benchmark_min_time=0.2
#include "link/LinkBus.h"
#include "plugin/KeltoProcessor.h"
#include "plugin/ParameterLayout.h"
#include "ui/CurveDisplay.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kWidth = 1172, kHeight = 620;
constexpr float kTopInset = 198.0f;

/** What the graph shows. */
struct Scene
{
    int bands, dynamicBands, otherTracks;
    bool preAndSidechain;
};
constexpr Scene kBusy { 24, 8, 8, true };
constexpr Scene kTypical { 6, 1, 0, false };

void setValue (kelto::KeltoProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

bool useStereoWithSidechain (kelto::KeltoProcessor& processor)
{
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::stereo();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::stereo();
    if (layout.inputBuses.size() > 1)
        layout.getChannelSet (true, 1) = juce::AudioChannelSet::stereo();
    return processor.setBusesLayout (layout);
}

/** The own instance with the scene's bands, and the other tracks on a private session. */
class Session
{
public:
    explicit Session (const Scene& sceneToShow) : scene (sceneToShow)
    {
        own = std::make_unique<kelto::KeltoProcessor> (bus);
        useStereoWithSidechain (*own);
        addBands();
        setValue (*own, "an_sc", scene.preAndSidechain ? 1.0f : 0.0f);
        setValue (*own, "an_pre", scene.preAndSidechain ? 1.0f : 0.0f);
        setValue (*own, "an_post", 1.0f);
        own->setOverlayOn (scene.otherTracks > 0);

        for (int i = 0; i < scene.otherTracks; ++i)
        {
            others.push_back (std::make_unique<kelto::KeltoProcessor> (bus));
            others.back()->setTrackName ("Track " + juce::String (i + 2));
        }

        for (auto* processor : all())
        {
            processor->setRateAndBufferSizeDetails (kRate, kBlock);
            processor->prepareToPlay (kRate, kBlock);
        }
    }

    std::vector<kelto::KeltoProcessor*> all()
    {
        std::vector<kelto::KeltoProcessor*> list { own.get() };
        for (auto& other : others)
            list.push_back (other.get());
        return list;
    }

    /** One block of noise whose level swings every few blocks, so that dynamic bands move. */
    void processOwnBlock()
    {
        fillNoise (*own, ownBlocks++ % 8 < 4 ? 0.5f : 0.05f);
        own->processBlock (block, midi);
    }

    /** A quarter second through every track, then the message thread's timers publish. */
    void play()
    {
        for (int b = 0; b < 24; ++b)
        {
            processOwnBlock();
            for (auto& other : others)
            {
                fillNoise (*other, 0.3f);
                other->processBlock (block, midi);
            }
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    }

    std::shared_ptr<kelto::link::LinkBus> bus =
        kelto::link::LinkBus::shared ("/zarvo-graph-bench-" + std::to_string (getpid()));
    const Scene scene;
    std::unique_ptr<kelto::KeltoProcessor> own;
    std::vector<std::unique_ptr<kelto::KeltoProcessor>> others;

private:
    void addBands()
    {
        for (int band = 0; band < scene.bands; ++band)
        {
            const int type = band < scene.dynamicBands ? 0 : band % 8; // every shape, the dynamic ones bells
            const double frequency = 30.0 * std::pow (600.0, band / (scene.bands - 1.0));
            own->addBand (type, frequency, band % 2 == 0 ? 4.0 : -5.0, 0.8 + 0.1 * band);
            if (band < scene.dynamicBands)
            {
                const auto id = [band] (const char* suffix) { return kelto::bandParameterId (band, suffix); };
                setValue (*own, id ("dyn"), 1.0f);
                setValue (*own, id ("dynrange"), -9.0f);
                setValue (*own, id ("dynauto"), 0.0f);
                setValue (*own, id ("dynthr"), -50.0f);
                setValue (*own, id ("dynatk"), 1.0f);
                setValue (*own, id ("dynrel"), 20.0f);
            }
        }
    }

    void fillNoise (kelto::KeltoProcessor& processor, float level)
    {
        block.setSize (juce::jmax (processor.getTotalNumInputChannels(), 2), kBlock, false, false, true);
        std::uniform_real_distribution<float> uniform (-level, level);
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < kBlock; ++i)
                block.setSample (c, i, uniform (random));
    }

    juce::AudioBuffer<float> block { 4, kBlock };
    juce::MidiBuffer midi;
    std::mt19937 random { 11 };
    int ownBlocks = 0;
};

// An opaque window's back buffer on Linux is an RGB image, as here.
juce::Image imageAt (float scale)
{
    return juce::Image (juce::Image::RGB, juce::roundToInt (kWidth * scale), juce::roundToInt (kHeight * scale), true);
}

double secondsPerFill (juce::Image& image)
{
    constexpr int fills = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < fills; ++i)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0b0b0e));
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / fills;
}

void paintGraph (benchmark::State& state, const Scene& scene)
{
    const float scale = (float) state.range (0);
    Session session (scene);
    kelto::view::EqView view (*session.own);
    kelto::ui::CurveDisplay graph (view);
    graph.stopTimer();
    graph.setSize (kWidth, kHeight);
    graph.setInsets (kTopInset, 0.0f);
    graph.setRenderScale (scale);

    session.play();
    for (int tick = 0; tick < 40; ++tick) // the range settles, the analyser and the overlay fill
        graph.timerCallback();

    auto image = imageAt (scale);
    const auto paint = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        graph.paintEntireComponent (g, true);
    };
    paint(); // the cached layers are made on the first paint, as on the editor's first

    if (graph.getOverlay().tracks().size() != (size_t) scene.otherTracks
        || (scene.preAndSidechain && !session.own->getAnalyzer().hasSignal (2)))
        state.SkipWithError ("the session did not come up with the scene's tracks and spectra");

    for (auto _ : state)
    {
        state.PauseTiming();
        session.processOwnBlock();
        state.ResumeTiming();
        paint();
    }

    const double fill = secondsPerFill (image);
    state.counters["fill_us"] = fill * 1.0e6;
    state.counters["vs_fill"] = benchmark::Counter ((double) state.iterations() * fill,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fillImage (benchmark::State& state)
{
    auto image = imageAt ((float) state.range (0));
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0b0b0e));
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
} // namespace

BENCHMARK (fillImage)->Name ("baseline/fill_one_colour")->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintGraph, busy, kBusy)->Name ("graph/paint")->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintGraph, typical, kTypical)->Name ("graph/typical")->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
