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

        // The first frames, the panel's unfolding and the range's approach.
        zarvo::test::runMessageLoopUntil ([&] { return window.paints > 0; });
        zarvo::test::runMessageLoopFor (1500);

        window.reset();
        zarvo::test::runMessageLoopFor (1000);
        EXPECT_EQ (window.paints, 0) << window.pixels << " pixels painted in a second with nothing changing";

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
