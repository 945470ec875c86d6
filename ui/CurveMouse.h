#pragma once

#include "BandCurves.h"
#include "GraphGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::view
{
class EqView;
}

namespace kelto::ui
{
class CurveDisplay;

/** The mouse editing of the EQ graph: the hover of nodes, spectrum peaks and track tags; drags of
    a node's position or Q, finer with Shift, switched mid-drag by Ctrl or Alt; bands added by a
    double-click or a press on a peak; the double-click reset; the wheel; and solo while a band is
    held in solo mode. A drag holds its parameters' gestures open until the release; every
    completed edit ends with the graph's onEditEnd.

    The graph forwards its mouse callbacks here and draws the hover and drag this keeps. It edits
    through the graph's view and makes the graph's curves current before it reads a node.
    Message thread only. */
class CurveMouse
{
public:
    /** Drag modes. */
    enum DragMode
    {
        noDrag = 0,
        positionDrag = 1,
        qDrag = 3,
        peakDrag = 4 // the position of a band just made on a spectrum peak
    };

    /** A spectrum peak near the pointer. */
    struct Peak
    {
        bool found = false;
        double frequency = 0.0;
        float level = -200.0f;
    };

    /** Keeps the graph to edit; the graph's view, geometry and curves must be made before. */
    explicit CurveMouse (CurveDisplay& graph);

    /** The node within 13 px of the point: the selected band's if it is one of them, else the
        nearest (the lower index on a tie); -1 for none. */
    int bandAt (juce::Point<float> point) const;

    /** A peak of the drawn post spectrum within 10 px of the point and 14 columns of it. */
    Peak peakAt (juce::Point<float> point) const;

    /** The slot of the track tag under the point, or -1. */
    int tagAt (juce::Point<float> point) const noexcept;

    int getHoveredBand() const noexcept { return hoveredBand; }
    int getDragBand() const noexcept { return dragBand; }
    int getDragMode() const noexcept { return dragMode; }
    const Peak& getShownPeak() const noexcept { return shownPeak; }
    juce::Point<float> getPointer() const noexcept { return pointer; }
    bool isPointerInside() const noexcept { return pointerInside; }

    /** Gives back the view's hovered track if the pointer took it. */
    void clearHoveredTrack();

    void mouseMove (const juce::MouseEvent&);
    void mouseExit (const juce::MouseEvent&);
    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void mouseUp (const juce::MouseEvent&);
    void mouseDoubleClick (const juce::MouseEvent&);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&);

private:
    float spectrumColumnLevel (int row, int column) const;
    void updateHover (juce::Point<float> point);
    void startDrag (int band, int mode, juce::Point<float> pressPoint, juce::Point<float> pointer,
                    double frequency, double gain, double q);
    void setGestures (bool open);
    void dragTo (juce::Point<float> pointer, bool fine, bool modifier);
    void addBandOnPeak (const Peak& peak, juce::Point<float> pointer);
    void resetBand (int band);
    void addBandAt (juce::Point<float> point);
    juce::String bandId (int band, const char* suffix) const;

    CurveDisplay& graph;
    view::EqView& view;
    const GraphGeometry& geometry;
    const BandCurves& curves;

    int heldSoloBand = -1;
    int hoveredBand = -1;

    int dragMode = noDrag;
    int dragBand = -1;
    juce::Point<float> pressPoint, lastPointer;
    double startFrequency = 1000.0, startGain = 0.0, startQ = 1.0;
    double workingGain = 0.0;
    bool gestureOpen = false;

    juce::Point<float> pointer { -1.0f, -1.0f };
    bool pointerInside = false;
    Peak shownPeak;
    bool hoveredTrackSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveMouse)
};
} // namespace kelto::ui
