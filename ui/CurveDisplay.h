#pragma once

#include "BandCurves.h"
#include "ColumnCanvas.h"
#include "CurveLayerPixels.h"
#include "CurveMouse.h"
#include "FrameSignature.h"
#include "GraphGeometry.h"
#include "OverlayTracks.h"
#include "SpectrumColumns.h"
#include "SpectrumLayer.h"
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
    this and the other tracks, the Make Room cut and the track tags; and the mouse editing of bands,
    which it hands to its CurveMouse. It reads and writes the EQ through the editor's view only, so
    the same graph shows the own EQ or another track's.

    The grid and the band curves are drawn into two cached images at the render scale and redrawn
    only when what they show changed. Each repaint, which the 16 ms timer asks for only when the
    signature of what it would show changed, composes a frame image from the grid, the spectra, the
    band curves and the moving curves, drawing the curves column by column straight into its pixels
    (ColumnCanvas); the nodes and readouts are drawn over it. Each layer is drawn by a class of its
    own from what the graph holds; the graph keeps their order. Message thread only. */
class CurveDisplay : public juce::Component, public juce::Timer
{
public:
    static constexpr int kTimerMs = 16;

    using DragMode = CurveMouse::DragMode;
    using Peak = CurveMouse::Peak;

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
    int bandAt (juce::Point<float> point) const { return mouse.bandAt (point); }

    /** A peak of the drawn post spectrum within 10 px of the point and 14 columns of it. */
    Peak peakAt (juce::Point<float> point) const { return mouse.peakAt (point); }

    /** The slot of the track tag under the point, or -1. */
    int tagAt (juce::Point<float> point) const noexcept { return mouse.tagAt (point); }

    //==============================================================================
    // What the graph shows, for tests and pictures

    const GraphGeometry& getGeometry() const noexcept { return geometry; }
    const BandCurves& getCurves() const noexcept { return curves; }
    const OverlayTracks& getOverlay() const noexcept { return overlay; }
    const std::vector<float>& getCutPerPoint() const noexcept { return cutPerPoint; }
    float getDisplayRange() const noexcept { return geometry.range; }
    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoveredBand() const noexcept { return mouse.getHoveredBand(); }
    int getDragMode() const noexcept { return mouse.getDragMode(); }
    const Peak& getShownPeak() const noexcept { return mouse.getShownPeak(); }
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

    void mouseMove (const juce::MouseEvent& e) override { mouse.mouseMove (e); }
    void mouseExit (const juce::MouseEvent& e) override { mouse.mouseExit (e); }
    void mouseDown (const juce::MouseEvent& e) override { mouse.mouseDown (e); }
    void mouseDrag (const juce::MouseEvent& e) override { mouse.mouseDrag (e); }
    void mouseUp (const juce::MouseEvent& e) override { mouse.mouseUp (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { mouse.mouseDoubleClick (e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        mouse.mouseWheelMove (e, wheel);
    }

private:
    //==============================================================================
    BandCurves::Inputs readBandInputs() const;
    double viewedSampleRate() const;
    double gainScale() const;
    void rebuildCurves();
    void readDynamicOffsets();
    void markCurvesDirty() noexcept;
    bool isPlotEmpty() const noexcept;
    float tiltDbPerOctave() const;

    // Layers and their parts, in painting order.
    std::uint64_t spectraSignature (float& highest);
    std::uint64_t restSignature();
    SpectrumLayer::Tracks overlayTracks();
    juce::Rectangle<int> rowsFrom (float y) const;
    void updateCachedLayers();
    juce::Image makeLayerImage (juce::Image::PixelFormat format) const;
    void composeFrame (juce::Rectangle<int> area);
    void drawOverlay();
    void drawSpectra();
    void drawMakeRoomCut (juce::Graphics&);
    void drawNodes (juce::Graphics&) const;
    void drawTags (juce::Graphics&);
    void drawReadouts (juce::Graphics&) const;
    void drawFrame (juce::Graphics&) const;

    // The mouse edits through the graph's view and state.
    friend class CurveMouse;
    void bringCurvesUpToDate();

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

    juce::Image backgroundImage, curveImage, frameImage;
    ColumnCanvas canvas;
    CurveLayerPixels curvePixels; // the curve layer as it is blended onto each frame
    bool backgroundDirty = true;
    float renderScale = 1.0f;
    bool curvesDirty = true, curveImageDirty = true;
    // Of the last frame the timer asked to paint: the spectra's signature and highest point, and
    // the signature of the rest.
    std::uint64_t requestedSpectra = 0, requestedRest = 0;
    float requestedSpectraTop = 0.0f;

    IconButton soloModeButton;
    int selectedBand = -1;

    CurveMouse mouse { *this }; // last: it keeps references to the members above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDisplay)
};
} // namespace kelto::ui
