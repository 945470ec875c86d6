#pragma once

#include "BandCurves.h"
#include "GraphGeometry.h"
#include "OverlayTracks.h"
#include "SpectrumColumns.h"
#include "ViewSpectra.h"
#include "view/EqView.h"
#include "widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace kelto::ui
{
/** The EQ graph: the grid, every band's response and their sum computed through the same filter
    design as the audio, the moving curves of dynamic bands, the nodes and readouts, the spectra of
    this and the other tracks, the Make Room cut and the track tags; and the mouse editing of bands.
    It reads and writes the EQ through the editor's view only, so the same graph shows the own EQ or
    another track's.

    The grid and the band curves are drawn into two cached images at the render scale and redrawn
    only when what they show changed; the spectra, moving curves, nodes and readouts are drawn
    directly on every repaint of the 16 ms timer. Message thread only. */
class CurveDisplay : public juce::Component, public juce::Timer
{
public:
    static constexpr int kTimerMs = 16;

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

    explicit CurveDisplay (view::EqView& view);
    ~CurveDisplay() override;

    std::function<void()> onSelectionChanged;
    std::function<void()> onEditEnd;
    std::function<void (int band)> onBandMenu;

    /** Re-reads the view's selection and recomputes the curves. */
    void refresh();

    /** Selects a band (-1 none, -2 the Make Room page) in the graph and the view. */
    void selectBand (int band);

    /** Heights covered by other components at the top and bottom of the graph. */
    void setInsets (float top, float bottom);
    float getTopInset() const noexcept { return geometry.topInset; }
    float getBottomInset() const noexcept { return geometry.bottomInset; }

    /** Pixels per logical pixel of the cached layers. */
    void setRenderScale (float scale);
    float getRenderScale() const noexcept { return renderScale; }

    /** Takes the pre, post and sidechain spectra from another source than the viewed EQ's
        analyser (a picture of a rendered file, say); null goes back to the view. The source must
        outlive its use here. */
    void setSpectrumSource (const SpectrumSource* source) noexcept;

    /** Puts the decibel range at the value the timer is heading for, at once. */
    void settleRange();

    //==============================================================================
    // Mappings and hit tests, in component coordinates

    float frequencyToX (double hz) const noexcept { return geometry.frequencyToX (hz); }
    double xToFrequency (float x) const noexcept { return geometry.xToFrequency (x); }
    float gainToY (double db) const noexcept { return geometry.gainToY (db); }
    double yToGain (float y) const noexcept { return geometry.yToGain (y); }
    float levelToY (double db) const noexcept { return geometry.levelToY (db); }

    /** Where band n's node is drawn: its frequency, and its gain for shapes with gain (0 dB for
        the others), held 10 px inside the plot. */
    juce::Point<float> nodePosition (int band) const noexcept;

    /** The node within 13 px of the point: the selected band's if it is one of them, else the
        nearest (the lower index on a tie); -1 for none. */
    int bandAt (juce::Point<float> point) const;

    /** A peak of the drawn post spectrum within 10 px of the point and 14 columns of it. */
    Peak peakAt (juce::Point<float> point) const;

    /** The slot of the track tag under the point, or -1. */
    int tagAt (juce::Point<float> point) const noexcept;

    //==============================================================================
    // What the graph shows, for tests and pictures

    const GraphGeometry& getGeometry() const noexcept { return geometry; }
    const BandCurves& getCurves() const noexcept { return curves; }
    const OverlayTracks& getOverlay() const noexcept { return overlay; }
    const std::vector<float>& getCutPerPoint() const noexcept { return cutPerPoint; }
    float getDisplayRange() const noexcept { return geometry.range; }
    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoveredBand() const noexcept { return hoveredBand; }
    int getDragMode() const noexcept { return dragMode; }
    const Peak& getShownPeak() const noexcept { return shownPeak; }
    juce::Button& getSoloModeButton() noexcept { return soloModeButton; }

    /** The range the timer moves the display range towards (3 to 30 dB). */
    float targetRange() const;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;

    /** The 16 ms tick: the view's update, the range, change detection, the overlay, a repaint. */
    void timerCallback() override;

    /** Keeps the list of other tracks and their falling spectra; run by every tick. */
    void updateOverlay();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    //==============================================================================
    BandCurves::Inputs readBandInputs() const;
    double viewedSampleRate() const;
    double gainScale() const;
    void rebuildCurves();
    void readDynamicOffsets();
    void markCurvesDirty() noexcept;
    bool isPlotEmpty() const noexcept;
    int lastCurvePoint() const noexcept;
    int lastSpectrumColumn() const;
    float tiltDbPerOctave() const;
    bool hasGain (int band) const noexcept;

    // Layers and their parts, in painting order.
    void updateCachedLayers();
    juce::Image makeLayerImage (juce::Image::PixelFormat format) const;
    juce::Rectangle<int> rowsDrawnOn (const juce::Image& layer) const;
    void drawCurveLayer (juce::Graphics&) const;
    void drawOverlay (juce::Graphics&);
    void drawSpectra (juce::Graphics&);
    void drawLiveLayer (juce::Graphics&) const;
    void drawMakeRoomCut (juce::Graphics&);
    void drawNodes (juce::Graphics&) const;
    void drawNode (juce::Graphics&, int band) const;
    void drawDynamicIndicator (juce::Graphics&, int band, juce::Point<float> node, juce::Colour colour) const;
    void drawPeakMarker (juce::Graphics&) const;
    void drawTags (juce::Graphics&);
    float drawRemoteTag (juce::Graphics&, float x, float y);
    void drawReadouts (juce::Graphics&) const;
    void drawBandReadout (juce::Graphics&, int band) const;
    void drawPointerReadout (juce::Graphics&) const;
    void drawSoloBanner (juce::Graphics&) const;
    void drawFrame (juce::Graphics&) const;

    // Paths.
    float curveY (float db) const noexcept;
    juce::Path curvePath (const std::vector<float>& values) const;
    juce::Path closedCurvePath (const std::vector<float>& values) const;
    bool makeSpectrumPaths (int lastColumn, juce::Path& line, juce::Path& fill);
    float spectrumColumnLevel (int row, int column) const;

    // Mouse.
    void updateHover (juce::Point<float> point);
    void clearHoveredTrack();
    void startDrag (int band, int mode, juce::Point<float> pressPoint, juce::Point<float> pointer,
                    double frequency, double gain, double q);
    void setGestures (bool open);
    void dragTo (juce::Point<float> pointer, bool fine, bool modifier);
    void addBandOnPeak (const Peak& peak, juce::Point<float> pointer);
    void bringCurvesUpToDate();
    void resetBand (int band);
    void addBandAt (juce::Point<float> point);
    juce::String bandId (int band, const char* suffix) const;

    view::EqView& view;
    ViewSpectra viewSpectra;
    const SpectrumSource* spectra = &viewSpectra;

    GraphGeometry geometry;
    BandCurves curves;
    SpectrumColumns columns;
    OverlayTracks overlay;
    std::vector<double> pointFrequencies;
    std::vector<float> cutPerPoint;
    std::array<float, BandCurves::kBands> dynamicOffsets{};

    juce::Image backgroundImage, curveImage;
    juce::Rectangle<int> curveRows; // where the curve layer has anything to show
    bool backgroundDirty = true;
    float renderScale = 1.0f;
    bool curvesDirty = true, curveImageDirty = true;

    IconButton soloModeButton;
    int heldSoloBand = -1;
    int hoveredBand = -1;
    int selectedBand = -1;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDisplay)
};
} // namespace kelto::ui
