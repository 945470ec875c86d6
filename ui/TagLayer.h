#pragma once

#include "GraphGeometry.h"
#include "OverlayTracks.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace kelto::ui
{
/** The row of track tags along the graph's top: a tag per other track, filled when it is shown or
    hovered, wrapping onto further rows; led by the home tag and a frame round the graph while the
    graph shows another track's EQ. Each tag's bounds are kept on its track for the mouse. */
struct TagLayer
{
    /** What the tags are drawn from. */
    struct Inputs
    {
        const GraphGeometry& geometry;
        juce::Rectangle<int> bounds;            // the graph's own bounds, framed while remote
        int viewed = -1;                        // the track the graph shows, -1 the own
        int hovered = -1;                       // the track hovered anywhere in the editor
        std::function<bool (int slot)> isShown; // the tracks picked to show
        bool remote = false;                    // the graph shows another track's EQ
        juce::Colour trackColour {};            // the shown track's colour and name, while remote
        juce::String trackName {};
    };

    /** Draws the tags and stores their bounds on the tracks; tracks without a tag get empty bounds. */
    static void paint (juce::Graphics&, OverlayTracks&, const Inputs&);
};
} // namespace kelto::ui
