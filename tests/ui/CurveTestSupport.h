// Shared by the graph's tests: an editor on a private session, and synthetic mouse gestures on its
// graph as JUCE delivers them.
#pragma once

#include "../link/TestRegion.h"
#include "EditorTestSupport.h"
#include "ui/CurveDisplay.h"

#include <memory>

namespace zarvo::test
{
/** A processor on a private link region with its editor at the design size; the graph is
    1172 x 620 with the band panel's 198 px over its top. Every completed edit of the graph is
    counted on its way to the editor's undo step. */
struct GraphFixture
{
    GraphFixture();
    ~GraphFixture();

    kelto::ui::CurveDisplay& graph() { return editor->getGraph(); }
    kelto::view::EqView& view() { return editor->getView(); }

    /** Adds a band through the processor, as the band panel would, and brings the graph up to it. */
    int addBand (int type, double frequency, double gain, double q);

    /** One tick of the graph's timer. */
    void tick() { graph().timerCallback(); }

    float value (const juce::String& id) { return plainValue (*processor, id); }

    TestRegion region;
    std::unique_ptr<kelto::KeltoProcessor> processor;
    std::unique_ptr<kelto::ui::KeltoEditor> editor;
    int editsEnded = 0;
};

/** Left-button gestures at graph coordinates, with the events JUCE sends for them. */
void press (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1);
void drag (juce::Component& c, juce::Point<float> p, juce::Point<float> from, juce::ModifierKeys mods = {});
void release (juce::Component& c, juce::Point<float> p);
void doubleClick (juce::Component& c, juce::Point<float> p);

/** Press, drag through the points, release. */
void dragPath (juce::Component& c, std::initializer_list<juce::Point<float>> points, juce::ModifierKeys mods = {});
} // namespace zarvo::test
