/*
 * Turns the bands' parameters, the spectra and the pointer's state into frames of the graph. Each
 * timer tick rebuilds stale curves, glides the vertical range towards its target, updates the
 * other tracks' spectra, and compares two signatures of what would be drawn with those last
 * requested, asking for a full repaint, a partial one or none. Painting redraws the stale cached
 * layers, composes grid, spectra and curves in an image the size of the component in device
 * pixels, and draws nodes, tags and readouts over it. Dirty flags join the two halves: setters and
 * ticks raise them, and the rebuild and layer steps clear them.
 */
#include "CurveDisplay.h"

#include "CurveLayer.h"
#include "GraphBackground.h"
#include "NodeLayer.h"
#include "ReadoutLayer.h"
#include "SpectrumLayer.h"
#include "TagLayer.h"
#include "dsp/SpectrumAnalyzer.h"
#include "platform/LinkClock.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelto::ui
{
namespace
{
// Compared with selectedBand when the Make Room cut is drawn; being negative, it cannot collide
// with a band index, which counts from 0.
constexpr int kMakeRoomPage = -2;

// Display range.
constexpr float kFixedRanges[] = { 3.0f, 6.0f, 12.0f, 30.0f };
// Must equal the number of entries in kFixedRanges: db_range 0 to 3 picks one of them, and 4 or
// any value outside the table selects the automatic range.
constexpr int kAutoRangeIndex = 4;
constexpr float kMinimumRange = 3.0f, kMaximumRange = 30.0f;
// Each tick leaves 78% of the distance: going from 12 to 30 dB, the first step adds 3.96 and gives
// 15.96, and the glide lands after 28 ticks.
constexpr float kRangeFollow = 0.22f;    // share of the distance to the target per tick
constexpr float kRangeMoving = 0.01f;    // below this the range stands still
constexpr float kRangeSnap = 0.02f;      // below this it jumps onto the target
constexpr int kRangeScanStride = 4;      // the auto range looks at every fourth curve point

const char* const kSoloModeTip = "Solo mode: while on, press and hold any band to hear only what it affects";

double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

CurveDisplay::CurveDisplay (view::EqView& eqView)
    : view (eqView),
      viewSpectra (eqView),
      soloModeButton (IconButton::Icon::headphones, kSoloModeTip, true)
{
    // JUCE skips painting whatever lies behind an opaque component, so the RGB frame image has to
    // be drawn over the whole bounds.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    selectedBand = view.selectedBand();
    soloModeButton.accentColour = Palette::accent;
    addAndMakeVisible (soloModeButton);
    startTimer (kTimerMs);
}

CurveDisplay::~CurveDisplay()
{
    stopTimer();
    mouse.clearHoveredTrack();
}

//==============================================================================
void CurveDisplay::refresh()
{
    // Takes over the view's selection without calling onSelectionChanged, unlike selectBand().
    selectedBand = view.selectedBand();
    markCurvesDirty();
    repaint();
}

void CurveDisplay::selectBand (int band)
{
    // Besides saving work, this ends the recursion if a selection listener calls back with the
    // same band.
    if (band == selectedBand)
        return;

    selectedBand = band;
    // The view learns of the new band before the callback runs, so a listener that asks the view
    // sees the new selection.
    view.setSelectedBand (band);
    // The cached curve image is painted with the selected band as an input, so it is stale even
    // though no parameter changed.
    markCurvesDirty();
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

void CurveDisplay::setInsets (float top, float bottom)
{
    // Moves of up to half a unit keep the cached layers. The comparison is with the stored inset,
    // so small moves add up: from 40.0, a call with 40.4 is ignored and a later one with 40.8 is
    // taken.
    if (std::abs (top - geometry.topInset) <= 0.5f && std::abs (bottom - geometry.bottomInset) <= 0.5f)
        return;

    geometry.topInset = top;
    geometry.bottomInset = bottom;
    markCurvesDirty();
    backgroundDirty = true;
    repaint();
}

void CurveDisplay::setRenderScale (float scale)
{
    renderScale = scale;
    // Redrawing the background also discards the curve image, so curveImageDirty need not be set
    // here.
    backgroundDirty = true;
    curvesDirty = true;
    repaint();
}

void CurveDisplay::setSpectrumSource (const SpectrumSource* source) noexcept
{
    // Null goes back to the view's own spectra. Only the pointer is kept, so a source must stay
    // alive until another is set; the next tick's signature picks up the change, with no repaint
    // requested here.
    spectra = source != nullptr ? source : &viewSpectra;
}

// Puts the range on its target in one step where the timer would glide. The curves come first
// because the automatic target is measured on their gains and total. No repaint is requested, but
// a tick that finds the raised flags asks for one.
void CurveDisplay::settleRange()
{
    bringCurvesUpToDate();
    const float target = targetRange();
    if (target != geometry.range)
    {
        geometry.range = target;
        backgroundDirty = true;
        curveImageDirty = true;
    }
}

// The first flag covers the curves' data, the second their cached picture. A moving range raises
// only the second, since the decibel values stay the same and just their heights change.
void CurveDisplay::markCurvesDirty() noexcept
{
    curvesDirty = true;
    curveImageDirty = true;
}

//==============================================================================
void CurveDisplay::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // A fresh geometry knows only the component's size, so the insets and the current range are
    // carried over; otherwise a resize would throw away the panel's room and the range's glide.
    auto placed = GraphGeometry::forComponent (w, h);
    placed.topInset = geometry.topInset;
    placed.bottomInset = geometry.bottomInset;
    placed.range = geometry.range;
    geometry = placed;

    soloModeButton.setBounds (getWidth() - 40, getHeight() - 40, 30, 30);

    // The curves, the spectrum columns and the Make Room buffer are all sized from this one count,
    // so that index i means the same frequency in each; they have to be renewed together.
    const int n = GraphGeometry::pointCountFor (geometry.width);
    pointFrequencies.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        pointFrequencies[(size_t) i] = geometry.pointFrequency (i);

    curves.setPoints (pointFrequencies);
    columns.setPoints (pointFrequencies);
    cutPerPoint.assign ((size_t) n, 0.0f);
    backgroundDirty = true;
    markCurvesDirty();
}

bool CurveDisplay::isPlotEmpty() const noexcept
{
    return geometry.width <= 0.0f || geometry.height <= 0.0f;
}

//==============================================================================
double CurveDisplay::viewedSampleRate() const
{
    return view.engineSampleRate();
}

double CurveDisplay::gainScale() const
{
    // The parameter is a percentage: 50 gives a factor of 0.5.
    return view.getParam ("gain_scale") / 100.0;
}

BandCurves::Inputs CurveDisplay::readBandInputs() const
{
    BandCurves::Inputs inputs;
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        auto& input = inputs[(size_t) n];
        // An unused band keeps default settings whatever its parameters hold.
        input.used = view.isBandUsed (n);
        if (!input.used)
            continue;

        input.settings = view.bandSettings (n);
        input.on = input.settings.active; // used and "on"
    }
    return inputs;
}

void CurveDisplay::rebuildCurves()
{
    // A true result makes the grid stale too. Because that flag can be raised here, a rebuild has
    // to come before updateCachedLayers() within a paint.
    if (curves.rebuild (readBandInputs(), viewedSampleRate(), gainScale()))
        backgroundDirty = true;
    curvesDirty = false;
}

// Read once per composed frame and kept, so that the live curves, the nodes and the readouts of
// one paint agree on the gains. Bands that are unused or not dynamic get 0.
void CurveDisplay::readDynamicOffsets()
{
    for (int n = 0; n < BandCurves::kBands; ++n)
        dynamicOffsets[(size_t) n] = curves.isUsed (n) && curves.cachedSettings (n).dynamic ? view.dynamicGainDb (n) : 0.0f;
}

float CurveDisplay::targetRange() const
{
    const int index = juce::roundToInt (view.getParam ("db_range"));
    if (index >= 0 && index < kAutoRangeIndex)
        return kFixedRanges[index];

    const double scale = gainScale();
    // Band gains count by magnitude, but the total curve below counts with its sign, so the steep
    // fall of a cut filter does not widen the range.
    double largest = 0.0;
    for (int n = 0; n < BandCurves::kBands; ++n)
        if (curves.isUsed (n) && curves.hasGain (n))
            largest = std::max (largest, std::abs (curves.cachedSettings (n).gain * scale));

    const auto& total = curves.total();
    for (size_t i = 0; i < total.size(); i += kRangeScanStride)
        largest = std::max (largest, (double) total[i]);

    if (view.getParam ("mr_on") > 0.5f)
        largest = std::max (largest, (double) view.getParam ("mr_depth"));

    // A quarter more than the largest value plus 0.75 dB of headroom: 6 dB gives 8.25, a flat
    // graph gives 0.75 and is raised to 3, and 24 dB gives 30.75 and is held at 30.
    return juce::jlimit (kMinimumRange, kMaximumRange, (float) (1.25 * largest + 0.75));
}

void CurveDisplay::timerCallback()
{
    view.update();

    // The range follows the curves: make them current here too, for a graph that is not painted
    // while it ticks (hidden, or rendered off screen).
    bringCurvesUpToDate();

    const float target = targetRange();
    // The snap distance is wider than this threshold, so a glide ends exactly on the target and
    // then stops invalidating the layers; without the snap it would creep on in ever smaller
    // steps.
    if (std::abs (target - geometry.range) > kRangeMoving)
    {
        geometry.range += (target - geometry.range) * kRangeFollow;
        if (std::abs (target - geometry.range) < kRangeSnap)
            geometry.range = target;
        backgroundDirty = true;
        curveImageDirty = true;
    }

    // Comparing the inputs catches parameters that changed without anyone calling
    // markCurvesDirty(), such as through automation.
    const bool changed = curvesDirty || curves.differsFrom (readBandInputs(), viewedSampleRate(), gainScale());
    if (view.selectedBand() != selectedBand)
    {
        selectedBand = view.selectedBand();
        markCurvesDirty();
    }
    else if (changed)
    {
        markCurvesDirty();
    }

    updateOverlay();

    // A tick with nothing new to show paints nothing: the window stays still while the music does.
    // When only the spectra moved, only the rows they reach now or reached in the last frame are
    // painted again: the band panel above them and the grid's top stay as they are.
    float spectraTop = geometry.y0 + geometry.height;
    // spectraTop goes in as the plot's bottom and comes back as the highest point the spectra
    // reach, so with no spectra the region starts at the bottom.
    const auto spectraNow = spectraSignature (spectraTop);
    const auto restNow = restSignature();
    // Stale layers force a full repaint because they can change any row. The spectra-only case
    // must include the previous top as well: if they fall from y 250 to y 300, the rows between
    // still show the old ones and need erasing.
    if (restNow != requestedRest || backgroundDirty || curveImageDirty || curvesDirty)
        repaint();
    else if (spectraNow != requestedSpectra)
        repaint (rowsFrom (std::min (spectraTop, requestedSpectraTop)));
    requestedSpectra = spectraNow;
    requestedRest = restNow;
    requestedSpectraTop = spectraTop;
}

// The graph from a height down, with room for the widest line's edge.
juce::Rectangle<int> CurveDisplay::rowsFrom (float y) const
{
    // A top of 250.4 gives row 247. The limits keep a height outside the component from producing
    // a negative rectangle.
    const int top = juce::jlimit (0, getHeight(), (int) std::floor (y) - 3);
    return { 0, top, getWidth(), getHeight() - top };
}

// Where the own spectra and the other tracks' would be drawn, at a quarter of a device pixel, and
// the highest point they reach.
std::uint64_t CurveDisplay::spectraSignature (float& highest)
{
    FrameSignature signature;
    if (isPlotEmpty())
        return signature.value();

    // In component units: at a render scale of 2 the step is 0.125, a quarter of a device pixel.
    // The floor on the scale avoids a division by zero and keeps the step at 1 or less.
    const float step = 0.25f / std::max (renderScale, 0.25f);
    const SpectrumLayer::Inputs spectrumInputs { geometry, columns, *spectra, getLocalBounds(), tiltDbPerOctave() };
    const SpectrumLayer::Shown shown { view.getParam ("an_pre") > 0.5f, view.getParam ("an_post") > 0.5f,
                                       view.getParam ("an_sc") > 0.5f };
    SpectrumLayer::signSpectra (signature, spectrumInputs, shown, step, highest);
    SpectrumLayer::signOverlay (signature, spectrumInputs, overlayTracks(), step, highest);
    return signature.value();
}

SpectrumLayer::Tracks CurveDisplay::overlayTracks()
{
    return { overlay, view.getTarget(), view.hoveredTrack, [this] (int slot) { return view.isTrackShown (slot); } };
}

// Everything else paint draws outside the cached layers (whose own flags say when they changed),
// at a quarter of a device pixel: which tracks are shown (their tags), the live curves, the nodes,
// the Make Room cut, the pointer and its readouts.
std::uint64_t CurveDisplay::restSignature()
{
    FrameSignature signature;
    if (isPlotEmpty())
        return signature.value();

    const float step = 0.25f / std::max (renderScale, 0.25f);
    const auto tracks = overlayTracks();
    signature.add (tracks.viewed);
    signature.add (tracks.hovered);
    for (const auto& track : overlay.tracks())
    {
        signature.add (track.slot);
        signature.add (tracks.isShown (track.slot));
        signature.add (static_cast<std::uint64_t> (track.colour));
        signature.add (static_cast<std::uint64_t> (track.name.hash()));
    }

    // The live curves and the nodes move with the dynamic bands' gains.
    const float zeroY = geometry.gainToY (0.0);
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        const bool used = curves.isUsed (n);
        signature.add (used && view.isSolo (n));
        // The gain is signed as a distance in pixels from the zero line, so a change too small to
        // see at the current range does not cause a repaint.
        if (used && curves.cachedSettings (n).dynamic)
            signature.add (geometry.gainToY (view.dynamicGainDb (n)) - zeroY, step);
    }

    const bool makeRoom = view.getParam ("mr_on") > 0.5f;
    // The state itself is signed before the values that exist only while it is on, so that
    // switching it changes the signature; the peak and the remote track below follow the same
    // pattern.
    signature.add (makeRoom);
    if (makeRoom)
    {
        for (const float cut : view.makeRoomCutProfile())
            signature.add (geometry.gainToY (cut) - zeroY, step);
        signature.add (view.getParam ("mr_lo"), 0.01f);
        signature.add (view.getParam ("mr_hi"), 0.01f);
    }

    signature.add (selectedBand);
    signature.add (mouse.getHoveredBand());
    signature.add (mouse.getDragBand());
    signature.add (mouse.getDragMode());
    signature.add (mouse.isPointerInside());
    signature.add (mouse.getPointer().x, step);
    signature.add (mouse.getPointer().y, step);
    const auto& peak = mouse.getShownPeak();
    signature.add (peak.found);
    if (peak.found)
    {
        signature.add (static_cast<float> (peak.frequency), 0.01f);
        signature.add (peak.level, 0.01f);
    }

    signature.add (view.getParam ("show_notes") > 0.5f);
    signature.add (soloModeButton.getToggleState());
    signature.add (view.isRemote());
    if (view.isRemote())
    {
        signature.add (static_cast<std::uint64_t> (view.trackColour()));
        signature.add (static_cast<std::uint64_t> (view.trackName().hash()));
    }
    return signature.value();
}

//==============================================================================
// Painting

void CurveDisplay::paint (juce::Graphics& g)
{
    if (isPlotEmpty())
        return;

    // Needed although the tick rebuilds too: an edit or a resize may have raised the flag since
    // then, and the layers below are painted from the curves.
    if (curvesDirty)
        rebuildCurves();

    updateCachedLayers();

    // Has to run before the nodes and readouts, which use the dynamic offsets it reads.
    composeFrame (g.getClipBounds());
    // A frame made at the window's own scale lands on whole device pixels: rounding its place to
    // one lets the renderer copy it instead of resampling every pixel. Any other scale (the window
    // moved to another screen, say, until the next resize) is resampled properly.
    const bool devicePixels = std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - renderScale)
                              < 0.002f * renderScale;
    g.setImageResamplingQuality (devicePixels ? juce::Graphics::lowResamplingQuality
                                              : juce::Graphics::highResamplingQuality);
    g.drawImage (frameImage, getLocalBounds().toFloat());

    drawMakeRoomCut (g);
    drawNodes (g);
    if (const auto& peak = mouse.getShownPeak(); peak.found && mouse.getDragMode() == CurveMouse::noDrag)
        SpectrumLayer::paintPeakMarker (g, geometry, peak.frequency, peak.level);
    drawTags (g);
    drawReadouts (g);
    if (soloModeButton.getToggleState())
        ReadoutLayer::paintSoloBanner (g, geometry);
    drawFrame (g);
}

// The grid, the spectra under the curves, the cached curves and the moving ones, composed at the
// render scale in an image of our own: the window then takes one opaque copy of it.
void CurveDisplay::composeFrame (juce::Rectangle<int> area)
{
    if (!frameImage.isValid() || frameImage.getBounds() != backgroundImage.getBounds())
        frameImage = makeLayerImage (juce::Image::RGB);

    // Only the rows the window is about to show: the rest of the frame holds what it showed last.
    juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
    // Rounded outwards so that partly covered pixel rows are included: at a scale of 1.5,
    // component rows 11 to 21 become pixel rows 16 to 32.
    const int firstRow = juce::jlimit (0, frame.height, (int) std::floor ((float) area.getY() * renderScale));
    const int endRow = juce::jlimit (firstRow, frame.height, (int) std::ceil ((float) area.getBottom() * renderScale));
    const juce::Range<int> rows (firstRow, endRow);
    {
        // The copy replaces what the last frame left in these rows; blending without it would pile
        // each frame's spectra onto the previous ones. Whole lines can be copied because both
        // images have the same size and RGB format.
        const juce::Image::BitmapData grid (backgroundImage, juce::Image::BitmapData::readOnly);
        for (int y = firstRow; y < endRow; ++y)
            std::memcpy (frame.getLinePointer (y), grid.getLinePointer (y), (size_t) (frame.width * frame.pixelStride));
    }

    // The canvas draws straight into the pixels held by frame, so all its drawing has to happen
    // while that object is alive.
    canvas.begin (frame, renderScale, rows);
    drawOverlay();
    drawSpectra();
    curvePixels.blendOnto (frame, rows);
    // Lifts any narrower clip left by the spectra; the row limits given to begin() still apply.
    canvas.clipTo (getLocalBounds());

    readDynamicOffsets();
    curves.updateLive (dynamicOffsets);
    CurveLayer::paintLive (canvas, { geometry, curves });
}

juce::Image CurveDisplay::makeLayerImage (juce::Image::PixelFormat format) const
{
    const int width = std::max (1, juce::roundToInt ((float) getWidth() * renderScale));
    const int height = std::max (1, juce::roundToInt ((float) getHeight() * renderScale));
    // The last argument clears the image, so an ARGB layer starts fully transparent and lets the
    // spectra show between the curves.
    return juce::Image (format, width, height, true);
}

void CurveDisplay::updateCachedLayers()
{
    // Must round exactly as makeLayerImage() does: if the two disagreed by one pixel, the size
    // test would fail on every paint and nothing would stay cached.
    const int width = std::max (1, juce::roundToInt ((float) getWidth() * renderScale));
    const int height = std::max (1, juce::roundToInt ((float) getHeight() * renderScale));
    const auto sizeDiffers = [width, height] (const juce::Image& image)
    { return !image.isValid() || image.getWidth() != width || image.getHeight() != height; };

    if (backgroundDirty || sizeDiffers (backgroundImage))
    {
        backgroundImage = makeLayerImage (juce::Image::RGB);
        juce::Graphics layer (backgroundImage);
        layer.addTransform (juce::AffineTransform::scale (renderScale));
        GraphBackground::paint (layer, geometry, viewedSampleRate());
        backgroundDirty = false;
        // An empty image fails the size test below, so the curves are redrawn with the same
        // geometry and scale as the new grid.
        curveImage = {};
    }

    if (curveImageDirty || sizeDiffers (curveImage))
    {
        curveImage = makeLayerImage (juce::Image::ARGB);
        {
            // The inner scope ends the graphics context, and with it any pending drawing, before
            // the pixels are captured.
            juce::Graphics layer (curveImage);
            layer.addTransform (juce::AffineTransform::scale (renderScale));
            CurveLayer::paintBands (layer, { geometry, curves, selectedBand, mouse.getHoveredBand() });
        }
        curvePixels.capture (curveImage);
        curveImageDirty = false;
    }
}

//==============================================================================
// Nodes

juce::Point<float> CurveDisplay::nodePosition (int band) const noexcept
{
    return NodeLayer::position (geometry, curves, band);
}

void CurveDisplay::drawNodes (juce::Graphics& g) const
{
    NodeLayer::Inputs inputs { geometry, curves, dynamicOffsets, {}, selectedBand, mouse.getHoveredBand() };
    for (int n = 0; n < BandCurves::kBands; ++n)
        inputs.solo[(size_t) n] = curves.isUsed (n) && view.isSolo (n);
    NodeLayer::paint (g, inputs);
}

//==============================================================================
// Readouts and frame

void CurveDisplay::drawReadouts (juce::Graphics& g) const
{
    ReadoutLayer::paint (g, { geometry, curves, dynamicOffsets, mouse.getDragBand(), mouse.getHoveredBand(),
                              mouse.getPointer(), mouse.isPointerInside(), view.getParam ("show_notes") > 0.5f });
}

void CurveDisplay::drawFrame (juce::Graphics& g) const
{
    g.setColour (Palette::hairline);
    // The half-pixel inset centres the 1-unit line inside the bounds: at a width of 600 it runs
    // from 0.5 to 599.5 and covers 0 to 600, so no edge is cut off.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, 6.0f, 1.0f);
}

//==============================================================================
// Spectra

float CurveDisplay::tiltDbPerOctave() const
{
    // Steps of 1.5 dB per octave: choice 3 gives 4.5, and the limits keep the result between 0 and
    // 6.
    return 1.5f * (float) juce::jlimit (0, 4, juce::roundToInt (view.getParam ("an_tilt")));
}

void CurveDisplay::drawSpectra()
{
    // These inputs have to match those in spectraSignature(); a setting used only here could
    // change without any tick asking for a repaint.
    const SpectrumLayer::Shown shown { view.getParam ("an_pre") > 0.5f, view.getParam ("an_post") > 0.5f,
                                       view.getParam ("an_sc") > 0.5f };
    SpectrumLayer::paintSpectra (canvas, { geometry, columns, *spectra, getLocalBounds(), tiltDbPerOctave() }, shown);
}

//==============================================================================
// Other tracks

void CurveDisplay::updateOverlay()
{
    auto& processor = view.getProcessor();
    auto* bus = processor.getLinkMember().getBus();
    // Other tracks are followed only while something can show them; otherwise the overlay is
    // emptied, so that old spectra do not linger. The null test also guards the dereferences
    // below.
    const bool wanted = processor.isLinked() && bus != nullptr
                        && (processor.isOverlayOn() || view.hasPickedTracks() || view.hoveredTrack >= 0
                            || processor.isMixOpen() || view.isRemote());
    if (!wanted)
    {
        overlay.clear();
        return;
    }

    // One clock reading serves both calls, so following the tracks and updating their spectra use
    // the same moment.
    const auto now = platform::linkClockMicros();
    overlay.follow (*bus, processor.getLinkSlot(), now);
    const auto speed = juce::roundToInt (view.getParam ("an_speed"));
    overlay.update (*bus, nowSeconds(), now, dsp::SpectrumAnalyzer::decayForSpeed (speed),
                    view.getParam ("an_freeze") > 0.5f);
}

void CurveDisplay::drawOverlay()
{
    SpectrumLayer::paintOverlay (canvas, { geometry, columns, *spectra, getLocalBounds(), tiltDbPerOctave() },
                                 overlayTracks());
}

void CurveDisplay::drawTags (juce::Graphics& g)
{
    TagLayer::Inputs inputs { geometry, getLocalBounds(), view.getTarget(), view.hoveredTrack,
                              [this] (int slot) { return view.isTrackShown (slot); }, view.isRemote() };
    if (inputs.remote)
    {
        inputs.trackColour = juce::Colour (view.trackColour());
        inputs.trackName = view.trackName();
    }
    TagLayer::paint (g, overlay, inputs);
}

//==============================================================================
// Make Room

void CurveDisplay::drawMakeRoomCut (juce::Graphics& g)
{
    if (view.getParam ("mr_on") <= 0.5f)
        return;

    // One analysis hop's cut, held for the whole paint.
    const auto profile = view.makeRoomCutProfile();
    // The struct takes a raw pointer into profile, so that local has to outlive the paint call.
    const CurveLayer::MakeRoomCut cut { profile.data(), pointFrequencies, selectedBand == kMakeRoomPage,
                                        view.getParam ("mr_lo"), view.getParam ("mr_hi") };
    // cutPerPoint is a working buffer that resized() gives one entry per point frequency, which
    // spares an allocation on each paint.
    CurveLayer::paintMakeRoomCut (g, { geometry, curves }, cut, cutPerPoint);
}

//==============================================================================
// Mouse

// The mouse reads nodes and settings from the curves' cache, which an edit may have left behind
// the parameters until the next paint.
void CurveDisplay::bringCurvesUpToDate()
{
    // Relies on the flag alone: a parameter changed without raising it is found by the comparison
    // in the next tick.
    if (curvesDirty)
        rebuildCurves();
}
} // namespace kelto::ui
