// The editor in a window of its own, as in a host: once settled it paints nothing while nothing it
// shows changes, with or without the session dock, and an edit paints again; while only the
// spectra move, it paints only the rows they reach, never the band panel above them.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

using namespace kelto;
using kelto::ui::KeltoEditor;

namespace
{
/** The window's content: the editor, and what the window painted of it. Every paint of any part
    of the window ends in paintOverChildren of its content, clipped to the area painted. */
class PaintWatch : public juce::Component
{
public:
    explicit PaintWatch (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        ++paints;
        pixels += (std::int64_t) g.getClipBounds().getWidth() * g.getClipBounds().getHeight();
        watchedPaints += g.clipRegionIntersects (watched) ? 1 : 0;
    }

    void reset() noexcept
    {
        paints = 0;
        pixels = 0;
        watchedPaints = 0;
    }

    int paints = 0;
    std::int64_t pixels = 0;
    juce::Rectangle<int> watched; // an area of the window
    int watchedPaints = 0;        // paints that touched it
};

/** Runs the message loop until a whole second passes with no paint, for up to 20 s: the first
    frames, the panel's unfolding and the range's approach (a step a tick, which a slow machine
    takes longer over) come first. */
bool settle (PaintWatch& window)
{
    zarvo::test::runMessageLoopUntil ([&] { return window.paints > 0; });
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        window.reset();
        zarvo::test::runMessageLoopFor (1000);
        if (window.paints == 0)
            return true;
    }
    return false;
}

struct IdleCase
{
    const char* name;
    bool linked;
    bool dock;
};
} // namespace

TEST (EditorRepaint, AnIdleWindowPaintsNothingAndAnEditPaintsAgain)
{
    if (juce::String (std::getenv ("DISPLAY")).isEmpty())
        GTEST_SKIP() << "needs a display";

    const IdleCase cases[] = {
        { "own EQ, not linked", false, false },
        { "linked, the session dock open", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zarvo::test::TestRegion region;
        auto processor = c.linked ? std::make_unique<KeltoProcessor> (region.bus()) : zarvo::test::makeUnlinkedProcessor();
        processor->setMixOpen (c.dock);

        KeltoEditor editor (*processor);
        PaintWatch window (editor);
        window.addToDesktop (0);
        window.setVisible (true);

        EXPECT_TRUE (settle (window)) << "still " << window.paints << " paints (" << window.pixels
                                       << " pixels) a second with nothing changing";

        // The same window follows a host's edit: a band appears in the graph.
        window.reset();
        zarvo::test::setPlainValue (*processor, "b0_used", 1.0f);
        zarvo::test::setPlainValue (*processor, "b0_gain", 6.0f);
        EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([&] { return window.paints > 0; }, 2000))
            << "the new band was never painted";

        window.removeFromDesktop();
        window.removeChildComponent (&editor);
    }
}

TEST (EditorRepaint, MovingSpectraRepaintOnlyTheRowsTheyReach)
{
    if (juce::String (std::getenv ("DISPLAY")).isEmpty())
        GTEST_SKIP() << "needs a display";

    auto processor = zarvo::test::makeUnlinkedProcessor();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    KeltoEditor editor (*processor);
    PaintWatch window (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (settle (window));

    // What the band panel covers of the graph, in the window.
    auto& graph = editor.getGraph();
    const float inset = graph.getTopInset();
    const auto topLeft = window.getLocalPoint (&graph, juce::Point<float> (0.0f, 0.0f));
    const auto bottomRight = window.getLocalPoint (&graph, juce::Point<float> ((float) graph.getWidth(), inset - 4.0f));
    window.watched = juce::Rectangle<float> (topLeft, bottomRight).getSmallestIntegerContainer();

    // Quiet noise, far below the top of the spectrum scale: the spectra move in the graph's lower
    // part only.
    window.reset();
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.03f, 0.03f);
    juce::AudioBuffer<float> block (std::max (2, processor->getTotalNumInputChannels()), 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 90; ++i)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int n = 0; n < block.getNumSamples(); ++n)
                block.setSample (c, n, noise (random));
        processor->processBlock (block, midi);
        zarvo::test::runMessageLoopFor (11);
    }

    EXPECT_GT (window.paints, 0) << "the spectra were never painted";
    EXPECT_EQ (window.watchedPaints, 0) << "of " << window.paints << " paints";
    window.removeFromDesktop();
    window.removeChildComponent (&editor);
}
