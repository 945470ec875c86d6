// The editor in a window of its own, as in a host: once settled it paints nothing while nothing it
// shows changes, with or without the session dock, and an edit paints again.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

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
    }

    void reset() noexcept
    {
        paints = 0;
        pixels = 0;
    }

    int paints = 0;
    std::int64_t pixels = 0;
};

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

        // After the first frames, the panel's unfolding and the range's approach (a step a tick,
        // which a slow machine takes longer over), a whole second with no paint at all.
        zarvo::test::runMessageLoopUntil ([&] { return window.paints > 0; });
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        bool quiet = false;
        while (!quiet && juce::Time::getMillisecondCounter() < deadline)
        {
            window.reset();
            zarvo::test::runMessageLoopFor (1000);
            quiet = window.paints == 0;
        }
        EXPECT_TRUE (quiet) << "still " << window.paints << " paints (" << window.pixels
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
