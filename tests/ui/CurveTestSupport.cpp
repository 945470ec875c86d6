/*
 * Builds the editor's fixture and calls a component's mouse handlers directly, so that a gesture
 * has run to its end when the call returns, with no message loop in between.
 */
#include "CurveTestSupport.h"

namespace zarvo::test
{
GraphFixture::GraphFixture()
    : processor (std::make_unique<kelto::KeltoProcessor> (region.bus())),
      editor (std::make_unique<kelto::ui::KeltoEditor> (*processor))
{
    // The handler already on the graph is copied before being replaced, so the edit is counted and
    // then still passed on to it.
    auto wired = graph().onEditEnd;
    graph().onEditEnd = [this, wired]
    {
        ++editsEnded;
        wired();
    };
}

GraphFixture::~GraphFixture()
{
    editor.reset();
}

int GraphFixture::addBand (int type, double frequency, double gain, double q)
{
    const int band = processor->addBand (type, frequency, gain, q);
    graph().refresh();
    tick();
    return band;
}

void press (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, int clicks)
{
    c.mouseDown (mouseEvent (c, p, mods.withFlags (juce::ModifierKeys::leftButtonModifier), clicks));
}

void drag (juce::Component& c, juce::Point<float> p, juce::Point<float> from, juce::ModifierKeys mods)
{
    c.mouseDrag (mouseEvent (c, p, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, from));
}

void release (juce::Component& c, juce::Point<float> p)
{
    c.mouseUp (mouseEvent (c, p, juce::ModifierKeys::leftButtonModifier));
}

void doubleClick (juce::Component& c, juce::Point<float> p)
{
    press (c, p, {}, 1);
    release (c, p);
    press (c, p, {}, 2);
    release (c, p);
    c.mouseDoubleClick (mouseEvent (c, p, juce::ModifierKeys::leftButtonModifier, 2));
}

void dragPath (juce::Component& c, std::initializer_list<juce::Point<float>> points, juce::ModifierKeys mods)
{
    const auto first = *points.begin();
    press (c, first, mods);
    // The first point is skipped by its address, not its value, so a path that comes back to its
    // start still gets that last drag. Each drag passes the press point as its origin, not the
    // point before it.
    for (const auto& p : points)
        if (&p != points.begin())
            drag (c, p, first, mods);
    release (c, *(points.end() - 1));
}
} // namespace zarvo::test
