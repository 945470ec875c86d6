#pragma once

#include "ColumnCanvas.h"
#include "FrameSignature.h"
#include "GraphGeometry.h"
#include "OverlayTracks.h"
#include "SpectrumColumns.h"
#include "SpectrumSource.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace kelto::ui
{
/** The spectra on the EQ graph, one level per pixel column smoothed and clipped to the plot: the
    other tracks' spectra under the curves, this track's pre, post and sidechain spectra, and the
    mark on a spectrum peak the pointer found. Nothing is drawn above half the analyser's rate. */
struct SpectrumLayer
{
    /** What every spectrum is drawn with. */
    struct Inputs
    {
        const GraphGeometry& geometry;
        SpectrumColumns& columns; // reduced and smoothed anew for each spectrum drawn
        const SpectrumSource& spectra;
        juce::Rectangle<int> bounds; // the graph's own bounds
        float tilt = 0.0f;           // dB per octave about 1 kHz
    };

    /** The analyser's spectra that are switched on. */
    struct Shown
    {
        bool pre = false, post = false, sidechain = false;
    };

    /** The other tracks and how the viewer looks at them. */
    struct Tracks
    {
        const OverlayTracks& overlay;
        int viewed = -1;                          // the track the graph shows, -1 the own
        int hovered = -1;                         // the track hovered anywhere in the editor
        std::function<bool (int slot)> isShown;   // the tracks picked to show
    };

    /** The pre spectrum faint, the post one in the accent, the sidechain as a line; each only
        while it is switched on and has a signal. */
    static void paintSpectra (ColumnCanvas&, const Inputs&, Shown);

    /** The tracks picked to show, faint, then the hovered one bright; never the viewed one. */
    static void paintOverlay (ColumnCanvas&, const Inputs&, const Tracks&);

    /** Folds into the signature where paintSpectra and paintOverlay would put each spectrum's
        points, in steps of `step` pixels: the same signature, the same pixels. Lowers `highest` to
        the highest point (the least y) any of them reaches. */
    static void signSpectra (FrameSignature&, const Inputs&, Shown, float step, float& highest);
    static void signOverlay (FrameSignature&, const Inputs&, const Tracks&, float step, float& highest);

    /** A ring around a post spectrum peak at its frequency and level. */
    static void paintPeakMarker (juce::Graphics&, const GraphGeometry&, double frequency, float level);
};
} // namespace kelto::ui
