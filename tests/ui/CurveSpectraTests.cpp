// The graph's own spectra with a 1 kHz sine through the processor: the drawn post spectrum peaks
// within one pixel column of 1 kHz, the peak hunt finds it from a few columns away, a press there
// adds a band on it and drags it as one undo step (and adds nothing when all bands are used), no
// peak hunt while the post spectrum is off, and the analyser working only while an editor is open.
#include "CurveTestSupport.h"

#include "plugin/ParameterLayout.h"
#include "ui/SpectrumColumns.h"
#include "ui/ViewSpectra.h"

#include <gtest/gtest.h>

using namespace kelto;
using zarvo::test::GraphFixture;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** Plays a sine through the processor as a host would, then lets the graph's timer take it in. */
void playSine (GraphFixture& f, double frequency, double seconds)
{
    auto& processor = *f.processor;
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * kRate) / kBlock;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = (b * kBlock + i) / kRate;
            const auto v = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * t));
            block.setSample (0, i, v);
            block.setSample (1, i, v);
        }
        processor.processBlock (block, midi);
    }
    f.tick();
}

/** The post spectrum's column levels as the graph draws them, unsmoothed or smoothed. */
struct PostColumns
{
    explicit PostColumns (GraphFixture& f) : spectra (f.view())
    {
        const auto& curves = f.graph().getCurves();
        std::vector<double> frequencies;
        for (int i = 0; i < curves.size(); ++i)
            frequencies.push_back (curves.frequency (i));
        columns.setPoints (frequencies);
        last = columns.size() - 1;
        const float tilt = 1.5f * f.value ("an_tilt");
        columns.reduce (last, tilt, [this] (double low, double high) { return spectra.levelAt (1, low, high); });
        columns.smooth (last);
    }

    int loudestDrawnColumn() const
    {
        const auto* drawn = columns.smoothedLevels();
        return (int) (std::max_element (drawn, drawn + last + 1) - drawn);
    }

    ui::ViewSpectra spectra;
    ui::SpectrumColumns columns;
    int last = 0;
};

/** The column whose frequency range holds f. */
int columnOf (const ui::SpectrumColumns& columns, double frequency)
{
    int column = 0;
    while (column + 1 < columns.size() && columns.upperEdge (column) <= frequency)
        ++column;
    return column;
}

/** A point on the drawn post spectrum, a few columns right of 1 kHz. */
juce::Point<float> besideThePeak (GraphFixture& f, const PostColumns& post, int columnsAway)
{
    const auto& geometry = f.graph().getGeometry();
    const int column = (int) (f.graph().frequencyToX (1000.0) - geometry.x0) + columnsAway;
    return { geometry.x0 + (float) column + 0.5f, f.graph().levelToY (post.columns.columnLevels()[column]) };
}
} // namespace

TEST (CurveSpectra, SineShowsItsPeakAtItsFrequencyAndThePeakHuntFindsIt)
{
    GraphFixture f;
    playSine (f, 1000.0, 0.5);
    auto& graph = f.graph();
    ASSERT_TRUE (f.processor->getAnalyzer().hasSignal (1));

    const PostColumns post (f);
    const int sineColumn = columnOf (post.columns, 1000.0);
    EXPECT_LE (std::abs (post.loudestDrawnColumn() - sineColumn), 1) << "the drawn peak";

    for (const int away : { -4, 4 })
    {
        const auto peak = graph.peakAt (besideThePeak (f, post, away));
        ASSERT_TRUE (peak.found) << away << " columns away";
        EXPECT_LE (std::abs (columnOf (post.columns, peak.frequency) - sineColumn), 1) << away << " columns away";
    }

    const auto farAbove = besideThePeak (f, post, 4) - juce::Point<float> (0.0f, 11.0f);
    EXPECT_FALSE (graph.peakAt (farAbove).found) << "11 px above the drawn spectrum";
}

TEST (CurveSpectra, PressOnAPeakAddsABandThereAndDragsIt)
{
    GraphFixture f;
    playSine (f, 1000.0, 0.5);
    auto& graph = f.graph();
    const PostColumns post (f);
    const auto pointer = besideThePeak (f, post, 4);
    const auto peak = graph.peakAt (pointer);
    ASSERT_TRUE (peak.found);

    zarvo::test::press (graph, pointer);
    ASSERT_TRUE (isBandUsed (f.processor->getParameterTree(), 0));
    EXPECT_EQ (graph.getDragMode(), 4);
    EXPECT_EQ (graph.getSelectedBand(), 0);
    EXPECT_NEAR (f.value ("b0_freq"), peak.frequency, peak.frequency * 1.0e-4);
    EXPECT_NEAR (f.value ("b0_q"), 4.0f, 1.0e-3f);
    EXPECT_NEAR (f.value ("b0_gain"), 0.0f, 1.0e-4f);

    // The frequency follows the pointer; the gain moves by the way up.
    const auto to = pointer + juce::Point<float> (25.0f, -20.0f);
    zarvo::test::drag (graph, to, pointer);
    const float perPixel = 2.0f * graph.getDisplayRange() / graph.getGeometry().gainScaleHeight();
    EXPECT_NEAR (f.value ("b0_freq"), graph.xToFrequency (to.x), 0.5f);
    EXPECT_NEAR (f.value ("b0_gain"), 20.0f * perPixel, 2.0e-3f);
    zarvo::test::release (graph, to);

    EXPECT_EQ (f.editsEnded, 1);
    f.processor->undo();
    EXPECT_FALSE (isBandUsed (f.processor->getParameterTree(), 0)) << "one undo step for the new band and its drag";
}

TEST (CurveSpectra, PressOnAPeakWithAllBandsUsedAddsNothingAndStartsNoDrag)
{
    GraphFixture f;
    for (int band = 0; band < kNumBands; ++band)
        f.processor->addBand (0, 20.0, 0.0, 1.0);
    playSine (f, 1000.0, 0.5);
    auto& graph = f.graph();
    const PostColumns post (f);
    const auto pointer = besideThePeak (f, post, 4);
    ASSERT_TRUE (graph.peakAt (pointer).found);
    f.editsEnded = 0;

    zarvo::test::press (graph, pointer);
    EXPECT_EQ (graph.getDragMode(), 0);
    zarvo::test::release (graph, pointer);
    EXPECT_EQ (f.editsEnded, 0);
    EXPECT_NEAR (f.value ("b0_freq"), 20.0f, 1.0e-3f);
}

TEST (CurveSpectra, NoPeakHuntWhileThePostSpectrumIsOff)
{
    GraphFixture f;
    playSine (f, 1000.0, 0.5);
    auto& graph = f.graph();
    const PostColumns post (f);
    const auto pointer = besideThePeak (f, post, 4);
    f.addBand (0, 100.0, 0.0, 1.0);
    graph.selectBand (0);

    zarvo::test::setPlainValue (*f.processor, "an_post", 0.0f);
    EXPECT_FALSE (graph.peakAt (pointer).found);
    zarvo::test::press (graph, pointer);
    EXPECT_EQ (graph.getSelectedBand(), -1) << "the press clears the selection";
    EXPECT_FALSE (isBandUsed (f.processor->getParameterTree(), 1));
    zarvo::test::release (graph, pointer);
}

TEST (CurveSpectra, AnalyserWorksOnlyWhileAnEditorIsOpen)
{
    GraphFixture f;
    playSine (f, 1000.0, 0.3);
    auto& analyzer = f.processor->getAnalyzer();
    const auto display = [&analyzer] { return analyzer.getDisplay (1); };

    // Open: the graph's timer takes in what the audio thread queued.
    auto before = display();
    playSine (f, 5000.0, 0.1);
    before = display();
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        block.clear();
        block.setSample (0, 0, 1.0f);
        f.processor->processBlock (block, midi);
    }
    ASSERT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return display() != before; }));

    // Closed: nothing updates it any more, however long audio flows and messages run.
    f.editor.reset();
    before = display();
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
            block.setSample (0, i, (float) std::sin (0.3 * i));
        f.processor->processBlock (block, midi);
    }
    zarvo::test::runMessageLoopFor (300);
    EXPECT_TRUE (display() == before);
}
