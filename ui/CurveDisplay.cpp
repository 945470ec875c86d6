#include "CurveDisplay.h"

#include "CurveLayer.h"
#include "GraphBackground.h"
#include "NodeLayer.h"
#include "ReadoutLayer.h"
#include "SpectrumLayer.h"
#include "TagLayer.h"
#include "dsp/SpectrumAnalyzer.h"
#include "platform/LinkClock.h"
#include "plugin/ParameterLayout.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kMakeRoomPage = -2;

// Display range.
constexpr float kFixedRanges[] = { 3.0f, 6.0f, 12.0f, 30.0f };
constexpr int kAutoRangeIndex = 4;
constexpr float kMinimumRange = 3.0f, kMaximumRange = 30.0f;
constexpr float kRangeFollow = 0.22f;    // share of the distance to the target per tick
constexpr float kRangeMoving = 0.01f;    // below this the range stands still
constexpr float kRangeSnap = 0.02f;      // below this it jumps onto the target
constexpr int kRangeScanStride = 4;      // the auto range looks at every fourth curve point

// Hit testing.
constexpr float kHitRadius = 13.0f;

// Peak hunt.
constexpr float kPeakReach = 10.0f; // px between the pointer and the drawn post spectrum
constexpr float kPeakFloorDb = -90.0f;
constexpr int kPeakColumns = 14;

// Drags, double-clicks and the wheel.
constexpr double kMinFrequency = 10.0, kMaxFrequency = 30000.0;
constexpr double kMinGain = -30.0, kMaxGain = 30.0;
constexpr double kMinQ = 0.025, kMaxQ = 40.0;
constexpr double kCutQ = 0.7071;
constexpr double kPeakBandQ = 4.0;
constexpr double kPixelsPerQDoubling = 60.0;
constexpr float kFineFactor = 0.2f;
constexpr double kLowCutBelowHz = 50.0, kHighCutAboveHz = 12000.0;
constexpr double kWheelGainStep = 3.0, kWheelQExponent = 1.5, kWheelFine = 0.25;
constexpr int kBell = 0, kLowCut = 3, kHighCut = 4;

const char* const kSoloModeTip = "Solo mode: while on, press and hold any band to hear only what it affects";

double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

CurveDisplay::CurveDisplay (link::EqView& eqView)
    : view (eqView),
      viewSpectra (eqView),
      soloModeButton (IconButton::Icon::headphones, kSoloModeTip, true)
{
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
    clearHoveredTrack();
}

//==============================================================================
void CurveDisplay::refresh()
{
    selectedBand = view.selectedBand();
    markCurvesDirty();
    repaint();
}

void CurveDisplay::selectBand (int band)
{
    if (band == selectedBand)
        return;

    selectedBand = band;
    view.setSelectedBand (band);
    markCurvesDirty();
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

void CurveDisplay::setInsets (float top, float bottom)
{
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
    backgroundDirty = true;
    curvesDirty = true;
    repaint();
}

void CurveDisplay::setSpectrumSource (const SpectrumSource* source) noexcept
{
    spectra = source != nullptr ? source : &viewSpectra;
}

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

void CurveDisplay::markCurvesDirty() noexcept
{
    curvesDirty = true;
    curveImageDirty = true;
}

juce::String CurveDisplay::bandId (int band, const char* suffix) const
{
    return bandParameterId (band, suffix);
}

//==============================================================================
void CurveDisplay::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto placed = GraphGeometry::forComponent (w, h);
    placed.topInset = geometry.topInset;
    placed.bottomInset = geometry.bottomInset;
    placed.range = geometry.range;
    geometry = placed;

    soloModeButton.setBounds (getWidth() - 40, getHeight() - 40, 30, 30);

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
    return view.getParam ("gain_scale") / 100.0;
}

BandCurves::Inputs CurveDisplay::readBandInputs() const
{
    BandCurves::Inputs inputs;
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        auto& input = inputs[(size_t) n];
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
    if (curves.rebuild (readBandInputs(), viewedSampleRate(), gainScale()))
        backgroundDirty = true;
    curvesDirty = false;
}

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
    double largest = 0.0;
    for (int n = 0; n < BandCurves::kBands; ++n)
        if (curves.isUsed (n) && curves.hasGain (n))
            largest = std::max (largest, std::abs (curves.cachedSettings (n).gain * scale));

    const auto& total = curves.total();
    for (size_t i = 0; i < total.size(); i += kRangeScanStride)
        largest = std::max (largest, (double) total[i]);

    if (view.getParam ("mr_on") > 0.5f)
        largest = std::max (largest, (double) view.getParam ("mr_depth"));

    return juce::jlimit (kMinimumRange, kMaximumRange, (float) (1.25 * largest + 0.75));
}

void CurveDisplay::timerCallback()
{
    view.update();

    // The range follows the curves: make them current here too, for a graph that is not painted
    // while it ticks (hidden, or rendered off screen).
    bringCurvesUpToDate();

    const float target = targetRange();
    if (std::abs (target - geometry.range) > kRangeMoving)
    {
        geometry.range += (target - geometry.range) * kRangeFollow;
        if (std::abs (target - geometry.range) < kRangeSnap)
            geometry.range = target;
        backgroundDirty = true;
        curveImageDirty = true;
    }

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
    repaint();
}

//==============================================================================
// Painting

void CurveDisplay::paint (juce::Graphics& g)
{
    if (isPlotEmpty())
        return;

    if (curvesDirty)
        rebuildCurves();

    updateCachedLayers();

    const auto bounds = getLocalBounds().toFloat();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (backgroundImage, bounds);

    drawOverlay (g);
    drawSpectra (g);
    {
        // Only the rows the curves drew on: the rest of the layer is transparent.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (curveRows);
        g.drawImage (curveImage, bounds);
    }

    readDynamicOffsets();
    curves.updateLive (dynamicOffsets);
    CurveLayer::paintLive (g, { geometry, curves });
    drawMakeRoomCut (g);
    drawNodes (g);
    if (shownPeak.found && dragMode == noDrag)
        SpectrumLayer::paintPeakMarker (g, geometry, shownPeak.frequency, shownPeak.level);
    drawTags (g);
    drawReadouts (g);
    if (soloModeButton.getToggleState())
        ReadoutLayer::paintSoloBanner (g, geometry);
    drawFrame (g);
}

juce::Image CurveDisplay::makeLayerImage (juce::Image::PixelFormat format) const
{
    const int width = std::max (1, juce::roundToInt ((float) getWidth() * renderScale));
    const int height = std::max (1, juce::roundToInt ((float) getHeight() * renderScale));
    return juce::Image (format, width, height, true);
}

void CurveDisplay::updateCachedLayers()
{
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
        curveImage = {};
    }

    if (curveImageDirty || sizeDiffers (curveImage))
    {
        curveImage = makeLayerImage (juce::Image::ARGB);
        {
            juce::Graphics layer (curveImage);
            layer.addTransform (juce::AffineTransform::scale (renderScale));
            CurveLayer::paintBands (layer, { geometry, curves, selectedBand, hoveredBand });
        }
        curveRows = rowsDrawnOn (curveImage);
        curveImageDirty = false;
    }
}

// The component's rows that hold any pixel of the layer, with a pixel to spare for resampling.
juce::Rectangle<int> CurveDisplay::rowsDrawnOn (const juce::Image& layer) const
{
    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readOnly);
    int first = -1, last = -1;
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
        {
            if (row[x].getAlpha() != 0)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    if (first < 0)
        return {};

    const int top = (int) std::floor ((float) first / renderScale) - 2;
    const int bottom = (int) std::ceil ((float) (last + 1) / renderScale) + 2;
    return juce::Rectangle<int> (0, top, getWidth(), bottom - top).getIntersection (getLocalBounds());
}

//==============================================================================
// Nodes

juce::Point<float> CurveDisplay::nodePosition (int band) const noexcept
{
    return NodeLayer::position (geometry, curves, band);
}

void CurveDisplay::drawNodes (juce::Graphics& g) const
{
    NodeLayer::Inputs inputs { geometry, curves, dynamicOffsets, {}, selectedBand, hoveredBand };
    for (int n = 0; n < BandCurves::kBands; ++n)
        inputs.solo[(size_t) n] = curves.isUsed (n) && view.isSolo (n);
    NodeLayer::paint (g, inputs);
}

//==============================================================================
// Readouts and frame

void CurveDisplay::drawReadouts (juce::Graphics& g) const
{
    ReadoutLayer::paint (g, { geometry, curves, dynamicOffsets, dragBand, hoveredBand, pointer, pointerInside,
                              view.getParam ("show_notes") > 0.5f });
}

void CurveDisplay::drawFrame (juce::Graphics& g) const
{
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, 6.0f, 1.0f);
}

//==============================================================================
// Spectra

float CurveDisplay::tiltDbPerOctave() const
{
    return 1.5f * (float) juce::jlimit (0, 4, juce::roundToInt (view.getParam ("an_tilt")));
}

void CurveDisplay::drawSpectra (juce::Graphics& g)
{
    const SpectrumLayer::Shown shown { view.getParam ("an_pre") > 0.5f, view.getParam ("an_post") > 0.5f,
                                       view.getParam ("an_sc") > 0.5f };
    SpectrumLayer::paintSpectra (g, { geometry, columns, *spectra, getLocalBounds(), tiltDbPerOctave() }, shown);
}

float CurveDisplay::spectrumColumnLevel (int row, int column) const
{
    return spectra->levelAt (row, columns.lowerEdge (column), columns.upperEdge (column))
           + columns.tiltAt (column, tiltDbPerOctave());
}

CurveDisplay::Peak CurveDisplay::peakAt (juce::Point<float> point) const
{
    Peak peak;
    const int n = columns.size();
    if (n == 0 || view.getParam ("an_post") <= 0.5f || !spectra->hasSignal (SpectrumSource::kPostRow))
        return peak;

    const int d = juce::jlimit (0, n - 1, (int) (point.x - geometry.x0));
    const float atPointer = spectrumColumnLevel (SpectrumSource::kPostRow, d);
    if (std::abs (geometry.levelToY (atPointer) - point.y) > kPeakReach || atPointer < kPeakFloorDb)
        return peak;

    int best = d;
    float bestLevel = atPointer;
    for (int k = std::max (0, d - kPeakColumns); k <= std::min (d + kPeakColumns, n - 1); ++k)
    {
        const float level = spectrumColumnLevel (SpectrumSource::kPostRow, k);
        if (level > bestLevel)
        {
            best = k;
            bestLevel = level;
        }
    }

    peak.found = true;
    peak.frequency = pointFrequencies[(size_t) best];
    peak.level = bestLevel;
    return peak;
}

//==============================================================================
// Other tracks

void CurveDisplay::updateOverlay()
{
    auto& processor = view.getProcessor();
    auto* bus = processor.getLinkMember().getBus();
    const bool wanted = processor.isLinked() && bus != nullptr
                        && (processor.isOverlayOn() || view.hasPickedTracks() || view.hoveredTrack >= 0
                            || processor.isMixOpen() || view.isRemote());
    if (!wanted)
    {
        overlay.clear();
        return;
    }

    const auto now = platform::linkClockMicros();
    overlay.follow (*bus, processor.getLinkSlot(), now);
    const auto speed = juce::roundToInt (view.getParam ("an_speed"));
    overlay.update (*bus, nowSeconds(), now, dsp::SpectrumAnalyzer::decayForSpeed (speed),
                    view.getParam ("an_freeze") > 0.5f);
}

void CurveDisplay::drawOverlay (juce::Graphics& g)
{
    const SpectrumLayer::Tracks tracks { overlay, view.getTarget(), view.hoveredTrack,
                                         [this] (int slot) { return view.isTrackShown (slot); } };
    SpectrumLayer::paintOverlay (g, { geometry, columns, *spectra, getLocalBounds(), tiltDbPerOctave() }, tracks);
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

int CurveDisplay::tagAt (juce::Point<float> point) const noexcept
{
    for (const auto& track : overlay.tracks())
        if (track.tagBounds.getWidth() > 0.0f && track.tagBounds.getHeight() > 0.0f && track.tagBounds.contains (point))
            return track.slot;
    return -1;
}

//==============================================================================
// Make Room

void CurveDisplay::drawMakeRoomCut (juce::Graphics& g)
{
    if (view.getParam ("mr_on") <= 0.5f)
        return;

    const CurveLayer::MakeRoomCut cut { view.makeRoomCutProfile(), pointFrequencies, selectedBand == kMakeRoomPage,
                                        view.getParam ("mr_lo"), view.getParam ("mr_hi") };
    CurveLayer::paintMakeRoomCut (g, { geometry, curves }, cut, cutPerPoint);
}

//==============================================================================
// Mouse

int CurveDisplay::bandAt (juce::Point<float> point) const
{
    int best = -1;
    float bestDistance = kHitRadius;
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        if (!view.isBandUsed (n))
            continue;

        const float distance = point.getDistanceFrom (nodePosition (n));
        if (n == selectedBand && distance < kHitRadius)
            return n;
        if (distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

void CurveDisplay::clearHoveredTrack()
{
    if (!hoveredTrackSet)
        return;
    view.hoveredTrack = -1;
    hoveredTrackSet = false;
}

void CurveDisplay::updateHover (juce::Point<float> point)
{
    const int hit = bandAt (point);
    if (hit != hoveredBand)
    {
        hoveredBand = hit;
        curveImageDirty = true;
    }

    bool onTag = false;
    if (hit < 0)
    {
        shownPeak = peakAt (point);
        const int slot = tagAt (point);
        if (slot >= 0)
        {
            view.hoveredTrack = slot;
            hoveredTrackSet = true;
            shownPeak.found = false;
            onTag = true;
        }
        else
        {
            clearHoveredTrack();
        }
    }
    else
    {
        shownPeak.found = false;
        clearHoveredTrack();
    }

    const bool pointing = hit >= 0 || shownPeak.found || onTag;
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::CrosshairCursor);
}

// The mouse reads nodes and settings from the curves' cache, which an edit may have left behind
// the parameters until the next paint.
void CurveDisplay::bringCurvesUpToDate()
{
    if (curvesDirty)
        rebuildCurves();
}

void CurveDisplay::mouseMove (const juce::MouseEvent& e)
{
    bringCurvesUpToDate();
    pointer = e.position;
    pointerInside = true;
    updateHover (e.position);
    repaint();
}

void CurveDisplay::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
    shownPeak.found = false;
    clearHoveredTrack();
    if (hoveredBand != -1)
    {
        hoveredBand = -1;
        curveImageDirty = true;
    }
    repaint();
}

void CurveDisplay::setGestures (bool open)
{
    for (const auto* suffix : { "freq", "gain", "q" })
    {
        if (open)
            view.beginGesture (bandId (dragBand, suffix));
        else
            view.endGesture (bandId (dragBand, suffix));
    }
    gestureOpen = open;
}

void CurveDisplay::startDrag (int band, int mode, juce::Point<float> press, juce::Point<float> pointerNow,
                              double frequency, double gain, double q)
{
    dragBand = band;
    dragMode = mode;
    pressPoint = press;
    lastPointer = pointerNow;
    startFrequency = frequency;
    startGain = gain;
    startQ = q;
    workingGain = gain;
    setGestures (true);
}

void CurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();

    bringCurvesUpToDate();
    pointer = e.position;
    const int hit = bandAt (e.position);

    if (hit < 0)
    {
        if (const int slot = tagAt (e.position); slot >= 0)
        {
            if (e.getNumberOfClicks() == 1)
                view.toggleTrackShown (slot);
            return;
        }
    }

    if (hit >= 0)
    {
        selectBand (hit);
        if (e.mods.isRightButtonDown())
        {
            if (onBandMenu)
                onBandMenu (hit);
            return;
        }

        if (soloModeButton.getToggleState())
        {
            view.setSolo (hit, true);
            heldSoloBand = hit;
        }

        const auto& record = curves.cachedSettings (hit);
        const bool modifier = e.mods.isCommandDown() || e.mods.isAltDown();
        startDrag (hit, modifier ? qDrag : positionDrag, e.position, e.position, record.frequency, record.gain,
                   record.q);
        return;
    }

    if (!e.mods.isLeftButtonDown() && !e.mods.isMiddleButtonDown())
        return;

    if (const auto peak = peakAt (e.position); peak.found)
        addBandOnPeak (peak, e.position);
    else
        selectBand (-1);
}

void CurveDisplay::addBandOnPeak (const Peak& peak, juce::Point<float> pointerNow)
{
    const int band = view.addBand (kBell, peak.frequency, 0.0, kPeakBandQ);
    if (band < 0)
        return;

    markCurvesDirty();
    rebuildCurves();
    selectBand (band);
    startDrag (band, peakDrag, { geometry.frequencyToX (peak.frequency), geometry.gainToY (0.0) }, pointerNow,
               peak.frequency, 0.0, kPeakBandQ);
    shownPeak.found = false;
}

void CurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    pointer = e.position;
    if (dragMode == noDrag || dragBand < 0)
        return;

    bringCurvesUpToDate();
    dragTo (e.position, e.mods.isShiftDown(), e.mods.isCommandDown() || e.mods.isAltDown());
}

void CurveDisplay::dragTo (juce::Point<float> pointerNow, bool fineHeld, bool modifier)
{
    // Ctrl or Alt pressed or released mid-drag switches between position and Q without moving the
    // band: the new mode measures from here.
    if ((dragMode == positionDrag && modifier) || (dragMode == qDrag && !modifier))
    {
        dragMode = modifier ? qDrag : positionDrag;
        pressPoint = pointerNow;
        lastPointer = pointerNow;
        const auto& record = curves.cachedSettings (dragBand);
        startFrequency = record.frequency;
        startGain = record.gain;
        startQ = record.q;
        workingGain = view.getParam (bandId (dragBand, "gain"));
        return;
    }

    const float fine = fineHeld ? kFineFactor : 1.0f;
    const double fromPress = (pointerNow.y - pressPoint.y) * fine;
    const double sinceLast = (pointerNow.y - lastPointer.y) * fine;
    lastPointer = pointerNow;
    const double draggedQ = juce::jlimit (kMinQ, kMaxQ, startQ * std::pow (2.0, -fromPress / kPixelsPerQDoubling));

    if (dragMode == qDrag)
    {
        view.setParam (bandId (dragBand, "q"), (float) draggedQ);
    }
    else
    {
        const float x = pressPoint.x + (pointerNow.x - pressPoint.x) * fine;
        view.setParam (bandId (dragBand, "freq"),
                       (float) juce::jlimit (kMinFrequency, kMaxFrequency, geometry.xToFrequency (x)));

        if (curves.hasGain (dragBand))
        {
            const double perPixel = 2.0 * geometry.range / std::max (1.0f, geometry.gainScaleHeight());
            workingGain = juce::jlimit (kMinGain, kMaxGain, workingGain - perPixel * sinceLast);
            view.setParam (bandId (dragBand, "gain"), (float) workingGain);
        }
        else
        {
            view.setParam (bandId (dragBand, "q"), (float) draggedQ);
        }
    }
    markCurvesDirty();
    repaint();
}

void CurveDisplay::mouseUp (const juce::MouseEvent&)
{
    if (heldSoloBand >= 0)
    {
        view.setSolo (heldSoloBand, false);
        heldSoloBand = -1;
    }

    if (gestureOpen && dragBand >= 0)
    {
        setGestures (false);
        if (onEditEnd)
            onEditEnd();
    }

    gestureOpen = false;
    dragMode = noDrag;
    dragBand = -1;
}

void CurveDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    bringCurvesUpToDate();
    if (const int band = bandAt (e.position); band >= 0)
    {
        resetBand (band);
        return;
    }

    if (const int slot = tagAt (e.position); slot >= 0)
    {
        view.toggleTrackShown (slot);
        view.setTarget (slot);
        return;
    }

    if (geometry.containsPoint (e.position.x, e.position.y))
        addBandAt (e.position);
}

void CurveDisplay::resetBand (int band)
{
    if (curves.hasGain (band))
        view.setParam (bandId (band, "gain"), 0.0f);
    else
        view.setParam (bandId (band, "q"), (float) kCutQ);

    markCurvesDirty();
    if (onEditEnd)
        onEditEnd();
}

void CurveDisplay::addBandAt (juce::Point<float> point)
{
    const double frequency = geometry.xToFrequency (point.x);
    const double gain = juce::jlimit (kMinGain, kMaxGain, geometry.yToGain (point.y));

    int band = -1;
    if (frequency < kLowCutBelowHz)
        band = view.addBand (kLowCut, frequency, 0.0, kCutQ);
    else if (frequency > kHighCutAboveHz)
        band = view.addBand (kHighCut, frequency, 0.0, kCutQ);
    else
        band = view.addBand (kBell, frequency, gain, 1.0);

    if (band < 0)
        return;

    markCurvesDirty();
    selectBand (band);
    if (onEditEnd)
        onEditEnd();
}

void CurveDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    bringCurvesUpToDate();
    int band = bandAt (e.position);
    if (band < 0)
        band = selectedBand;
    if (band < 0 || !view.isBandUsed (band))
        return;

    const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    const double change = delta * (e.mods.isShiftDown() ? kWheelFine : 1.0);

    if (e.mods.isCommandDown())
    {
        const auto id = bandId (band, "gain");
        view.setParam (id, (float) juce::jlimit (kMinGain, kMaxGain, view.getParam (id) + kWheelGainStep * change));
    }
    else
    {
        const auto id = bandId (band, "q");
        view.setParam (id, (float) juce::jlimit (kMinQ, kMaxQ, view.getParam (id) * std::pow (2.0, kWheelQExponent * change)));
    }

    markCurvesDirty();
    if (onEditEnd)
        onEditEnd();
}
} // namespace kelto::ui
