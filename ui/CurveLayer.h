#pragma once

#include "BandCurves.h"
#include "ColumnCanvas.h"
#include "GraphGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kelto::ui
{
/** The curves of the EQ graph, one point per pixel column up to Nyquist: every band's response
    with its area and the total over them (the graph's cached layer), the moving curves of dynamic
    bands with their live total, and the Make Room cut. Points far outside the plot are held just
    beyond it. */
struct CurveLayer
{
    /** What the curves are drawn from. */
    struct Inputs
    {
        const GraphGeometry& geometry;
        const BandCurves& curves;
        int selectedBand = -1, hoveredBand = -1; // these two bands' curves stand out
    };

    /** What the Make Room cut is drawn from. */
    struct MakeRoomCut
    {
        const float* profile;                        // the cut in dB at 64 points from 30 Hz to 20 kHz
        const std::vector<double>& pointFrequencies; // one per curve point
        bool page;                                   // the Make Room page is open
        float lowHz, highHz;                         // the band Make Room works in, marked on its page
    };

    /** Every used band's curve and area, then the total: the layer the graph caches. */
    static void paintBands (juce::Graphics&, const Inputs&);

    /** The area between each dynamic band's still and moving curve, the moving curve, and the total
        with them; nothing while no band moves. */
    static void paintLive (ColumnCanvas&, const Inputs&);

    /** Fills cutPerPoint (one value per curve point) from the cut's profile, then draws the cut when
        it cuts anything visible or the page is open; the page also shades its band. */
    static void paintMakeRoomCut (juce::Graphics&, const Inputs&, const MakeRoomCut&,
                                  std::vector<float>& cutPerPoint);
};
} // namespace kelto::ui
