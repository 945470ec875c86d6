#include "CurveDisplay.h"

#include "GraphBackground.h"
#include "ReadoutText.h"
#include "dsp/SpectrumAnalyzer.h"
#include "platform/LinkClock.h"
#include "plugin/ParameterLayout.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kMakeRoomPage = -2;
constexpr int kPreRow = 0, kPostRow = 1, kSidechainRow = 2;

// Display range.
constexpr float kFixedRanges[] = { 3.0f, 6.0f, 12.0f, 30.0f };
constexpr int kAutoRangeIndex = 4;
constexpr float kMinimumRange = 3.0f, kMaximumRange = 30.0f;
constexpr float kRangeFollow = 0.22f;    // share of the distance to the target per tick
constexpr float kRangeMoving = 0.01f;    // below this the range stands still
constexpr float kRangeSnap = 0.02f;      // below this it jumps onto the target
constexpr int kRangeScanStride = 4;      // the auto range looks at every fourth curve point

// Nodes and hit testing.
constexpr float kHitRadius = 13.0f;
constexpr float kNodeRadius = 7.0f;
constexpr float kNodeEdge = 10.0f; // nodes stay this far inside the plot's top and bottom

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

// Make Room's cut profile: 64 points from 30 Hz to 20 kHz.
constexpr double kCutLowestHz = 30.0, kCutSpan = 2000.0 / 3.0;
constexpr float kCutVisibleDb = -0.05f;

const char* const kSoloModeTip = "Solo mode: while on, press and hold any band to hear only what it affects";
const char* const kSoloBanner = "SOLO MODE   HOLD A BAND TO LISTEN";
const char* const kHomeCaption = "ESC  HOME";

juce::PathStrokeType thinStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::Colour withAlphaFraction (juce::Colour colour, float alpha)
{
    return colour.withAlpha (Palette::alphaByte (alpha));
}

juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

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

bool CurveDisplay::hasGain (int band) const noexcept
{
    return dsp::filterTypeHasGain (static_cast<dsp::FilterType> (curves.cachedSettings (band).type));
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
        if (curves.isUsed (n) && hasGain (n))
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
    drawLiveLayer (g);
    drawMakeRoomCut (g);
    drawNodes (g);
    if (shownPeak.found && dragMode == noDrag)
        drawPeakMarker (g);
    drawTags (g);
    drawReadouts (g);
    drawSoloBanner (g);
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
            drawCurveLayer (layer);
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

// Curves can fall hundreds of decibels; points far outside the plot are held where no visible
// pixel can tell the difference.
float CurveDisplay::curveY (float db) const noexcept
{
    const float reach = 4.0f * std::max (geometry.height, 1.0f);
    return juce::jlimit (geometry.y0 - reach, geometry.y0 + geometry.height + reach, geometry.gainToY (db));
}

int CurveDisplay::lastCurvePoint() const noexcept
{
    const float nyquistX = geometry.frequencyToX (curves.cachedSampleRate() / 2.0);
    const int last = (int) std::floor (nyquistX - geometry.x0);
    return juce::jlimit (-1, curves.size() - 1, last);
}

juce::Path CurveDisplay::curvePath (const std::vector<float>& values) const
{
    juce::Path path;
    const int last = lastCurvePoint();
    for (int i = 0; i <= last; ++i)
    {
        const juce::Point<float> point (geometry.x0 + (float) i, curveY (values[(size_t) i]));
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

juce::Path CurveDisplay::closedCurvePath (const std::vector<float>& values) const
{
    auto path = curvePath (values);
    const int last = lastCurvePoint();
    if (last < 0)
        return path;

    const float zeroY = geometry.gainToY (0.0);
    path.lineTo (geometry.x0 + (float) last, zeroY);
    path.lineTo (geometry.x0, zeroY);
    path.closeSubPath();
    return path;
}

void CurveDisplay::drawCurveLayer (juce::Graphics& g) const
{
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        if (!curves.isUsed (n))
            continue;

        const bool hot = n == selectedBand || n == hoveredBand;
        const float strength = curves.isOn (n) ? 1.0f : 0.35f;
        const auto colour = Palette::bandColour (n);
        const auto& curve = curves.bandCurve (n);

        g.setColour (withAlphaFraction (colour, (hot ? 0.18f : 0.07f) * strength));
        g.fillPath (closedCurvePath (curve));
        g.setColour (withAlphaFraction (colour, (hot ? 0.95f : 0.55f) * strength));
        g.strokePath (curvePath (curve), thinStroke (hot ? 1.6f : 1.1f));
    }

    const auto& total = curves.total();
    g.setGradientFill (juce::ColourGradient::vertical (withAlphaByte (Palette::white, 0x1a), geometry.y0,
                                                       withAlphaByte (Palette::white, 0x05),
                                                       geometry.y0 + geometry.height));
    g.fillPath (closedCurvePath (total));

    const auto line = curvePath (total);
    g.setColour (withAlphaByte (Palette::accent, 0x38));
    g.strokePath (line, roundStroke (6.0f));
    g.setColour (withAlphaByte (Palette::white, 0xf2));
    g.strokePath (line, roundStroke (2.0f));
}

void CurveDisplay::drawLiveLayer (juce::Graphics& g) const
{
    if (!curves.anyLive())
        return;

    const int last = lastCurvePoint();
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        if (!curves.isLive (n) || last < 0)
            continue;

        const auto colour = Palette::bandColour (n);
        const auto& still = curves.bandCurve (n);
        const auto& moving = curves.dynamicCurve (n);

        juce::Path area;
        area.startNewSubPath (geometry.x0, curveY (still[0]));
        for (int i = 1; i <= last; ++i)
            area.lineTo (geometry.x0 + (float) i, curveY (still[(size_t) i]));
        for (int i = last; i >= 0; --i)
            area.lineTo (geometry.x0 + (float) i, curveY (moving[(size_t) i]));
        area.closeSubPath();

        g.setColour (withAlphaByte (colour, 0x38));
        g.fillPath (area);
        g.setColour (withAlphaByte (colour, 0xe6));
        g.strokePath (curvePath (moving), thinStroke (1.2f));
    }

    g.setColour (withAlphaByte (Palette::accentSoft, 0xd9));
    g.strokePath (curvePath (curves.liveTotal()), thinStroke (1.4f));
}

//==============================================================================
// Nodes

juce::Point<float> CurveDisplay::nodePosition (int band) const noexcept
{
    const auto& record = curves.cachedSettings (band);
    const float x = geometry.frequencyToX (record.frequency);
    const float y = geometry.gainToY (hasGain (band) ? record.gain : 0.0);
    const float low = geometry.y0 + kNodeEdge;
    const float high = geometry.y0 + geometry.height - kNodeEdge;
    return { x, std::max (low, std::min (high, y)) };
}

void CurveDisplay::drawNodes (juce::Graphics& g) const
{
    for (int n = 0; n < BandCurves::kBands; ++n)
        if (curves.isUsed (n))
            drawNode (g, n);
}

void CurveDisplay::drawNode (juce::Graphics& g, int band) const
{
    const auto node = nodePosition (band);
    const auto colour = Palette::bandColour (band);
    const bool selected = band == selectedBand;
    const bool hovered = band == hoveredBand;
    const bool on = curves.isOn (band);
    const float radius = kNodeRadius + (selected ? 1.5f : 0.0f) + (hovered ? 1.0f : 0.0f);

    if (curves.cachedSettings (band).dynamic && hasGain (band))
        drawDynamicIndicator (g, band, node, colour);

    if (selected)
    {
        g.setColour (withAlphaByte (colour, 0x2e));
        fillCircle (g, node, radius + 6.0f);
    }

    g.setColour (on ? withAlphaByte (colour, selected || hovered ? 0xff : 0xe6) : Palette::well);
    fillCircle (g, node, radius);

    if (on)
        g.setColour (selected ? Palette::white : colour.brighter (0.4f));
    else
        g.setColour (withAlphaByte (colour, 0x99));
    g.drawEllipse (node.x - radius, node.y - radius, 2.0f * radius, 2.0f * radius, selected ? 1.6f : 1.0f);

    g.setColour (on ? Palette::well : colour);
    g.setFont (makeFont (fonts().medium, 11.8125f));
    g.drawText (juce::String (band + 1),
                juce::Rectangle<float> (node.x - radius, node.y - radius, 2.0f * radius, 2.0f * radius),
                juce::Justification::centred, false);

    if (view.isSolo (band))
    {
        g.setColour (Palette::accent);
        g.setFont (labelFont (8.0f));
        g.drawText ("SOLO", juce::Rectangle<float> (node.x - 20.0f, node.y + radius + 2.0f, 40.0f, 10.0f),
                    juce::Justification::centred, false);
    }
}

void CurveDisplay::drawDynamicIndicator (juce::Graphics& g, int band, juce::Point<float> node,
                                         juce::Colour colour) const
{
    const auto& record = curves.cachedSettings (band);
    const double scaledGain = curves.cachedGainScale() * record.gain;
    const float yNode = geometry.gainToY (record.gain);
    const float yRange = geometry.gainToY (scaledGain + record.dynamicRange);
    const float yLive = geometry.gainToY (scaledGain + dynamicOffsets[(size_t) band]);

    g.setColour (withAlphaByte (colour, 0x59));
    g.drawLine (node.x, yNode, node.x, yRange, 1.0f);
    g.drawLine (node.x - 4.0f, yRange, node.x + 4.0f, yRange, 1.0f);
    g.setColour (withAlphaByte (colour, 0xe6));
    g.drawLine (node.x, yNode, node.x, yLive, 3.0f);
}

//==============================================================================
// Readouts, banner and frame

void CurveDisplay::drawReadouts (juce::Graphics& g) const
{
    const int band = dragBand >= 0 ? dragBand : hoveredBand;
    if (band >= 0 && curves.isUsed (band))
        drawBandReadout (g, band);
    else if (pointerInside && geometry.containsPoint (pointer.x, pointer.y))
        drawPointerReadout (g);
}

void CurveDisplay::drawBandReadout (juce::Graphics& g, int band) const
{
    const auto text = ReadoutText::band (curves.cachedSettings (band), dynamicOffsets[(size_t) band]);
    const auto font = makeFont (fonts().medium, 13.78125f);
    const float width = font.getStringWidthFloat (text) + 16.0f;
    const float height = 20.0f;
    const auto node = nodePosition (band);

    float x = node.x + 14.0f;
    if (x + width > geometry.x0 + geometry.width - 4.0f)
        x = node.x - 14.0f - width;
    float y = node.y - 26.0f;
    if (y < geometry.y0 + 4.0f)
        y = node.y + 12.0f;

    const juce::Rectangle<float> box (x, y, width, height);
    g.setColour (juce::Colour (0xe0141418));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (withAlphaByte (Palette::bandColour (band), 0x99));
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (Palette::text);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void CurveDisplay::drawPointerReadout (juce::Graphics& g) const
{
    const auto text = ReadoutText::pointer (geometry.xToFrequency (pointer.x), view.getParam ("show_notes") > 0.5f);

    g.setColour (withAlphaByte (Palette::textFaint, 0x40));
    g.fillRect (juce::Rectangle<float> ((float) (int) pointer.x, geometry.y0, 1.0f, geometry.height));

    const auto font = makeFont (fonts().medium, 13.125f);
    const float width = font.getStringWidthFloat (text) + 14.0f;
    const float lowest = geometry.x0 + 2.0f;
    const float highest = geometry.x0 + geometry.width - width - 2.0f;
    const float x = std::max (lowest, std::min (highest, pointer.x - width / 2.0f));
    const float y = geometry.y0 + geometry.height - geometry.bottomInset - 36.0f;
    const juce::Rectangle<float> box (x, y, width, 18.0f);

    g.setColour (juce::Colour (0xd0141418));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (Palette::textDim);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void CurveDisplay::drawSoloBanner (juce::Graphics& g) const
{
    if (!soloModeButton.getToggleState())
        return;

    g.setColour (withAlphaByte (Palette::accent, 0xe6));
    g.setFont (labelFont (8.5f));
    g.drawText (kSoloBanner,
                juce::Rectangle<float> (geometry.x0 + geometry.width - 320.0f, geometry.y0 + geometry.height - 32.0f,
                                        270.0f, 18.0f),
                juce::Justification::centredRight, false);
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

int CurveDisplay::lastSpectrumColumn() const
{
    const float nyquistX = geometry.frequencyToX (spectra->sampleRate() / 2.0);
    return juce::jlimit (-1, columns.size() - 1, (int) std::floor (nyquistX - geometry.x0));
}

bool CurveDisplay::makeSpectrumPaths (int lastColumn, juce::Path& line, juce::Path& fill)
{
    columns.smooth (lastColumn);
    const float* smoothed = columns.smoothedLevels();
    const float bottom = geometry.y0 + geometry.height;

    line.clear();
    fill.clear();
    fill.startNewSubPath (geometry.x0, bottom);
    for (int j = 0; j <= lastColumn; ++j)
    {
        const juce::Point<float> point (geometry.x0 + (float) j, std::min (geometry.levelToY (smoothed[j]), bottom + 2.0f));
        if (j == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
        fill.lineTo (point);
    }
    fill.lineTo (geometry.x0 + (float) lastColumn, bottom);
    fill.closeSubPath();
    return true;
}

void CurveDisplay::drawSpectra (juce::Graphics& g)
{
    const int last = lastSpectrumColumn();
    if (last < 1)
        return;

    const float tilt = tiltDbPerOctave();
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (getLocalBounds().getIntersection (
        juce::Rectangle<float> (geometry.x0, geometry.y0, geometry.width, geometry.height).toNearestInt()));

    juce::Path line, fill;
    const auto reduceRow = [&] (int row)
    {
        columns.reduce (last, tilt, [this, row] (double low, double high) { return spectra->levelAt (row, low, high); });
        makeSpectrumPaths (last, line, fill);
    };

    if (view.getParam ("an_pre") > 0.5f && spectra->hasSignal (kPreRow))
    {
        reduceRow (kPreRow);
        g.setColour (withAlphaByte (Palette::white, 0x0b));
        g.fillPath (fill);
        g.setColour (withAlphaByte (Palette::white, 0x29));
        g.strokePath (line, thinStroke (1.0f));
    }

    if (view.getParam ("an_post") > 0.5f && spectra->hasSignal (kPostRow))
    {
        reduceRow (kPostRow);
        g.setGradientFill (juce::ColourGradient::vertical (withAlphaByte (Palette::accent, 0x33), geometry.y0,
                                                           withAlphaByte (Palette::accent, 0x05),
                                                           geometry.y0 + geometry.height));
        g.fillPath (fill);
        g.setColour (withAlphaByte (Palette::accent, 0x8c));
        g.strokePath (line, thinStroke (1.2f));
    }

    if (view.getParam ("an_sc") > 0.5f && spectra->hasSignal (kSidechainRow))
    {
        reduceRow (kSidechainRow);
        g.setColour (withAlphaByte (Palette::violet, 0xb2));
        g.strokePath (line, thinStroke (1.0f));
    }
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
    if (n == 0 || view.getParam ("an_post") <= 0.5f || !spectra->hasSignal (kPostRow))
        return peak;

    const int d = juce::jlimit (0, n - 1, (int) (point.x - geometry.x0));
    const float atPointer = spectrumColumnLevel (kPostRow, d);
    if (std::abs (geometry.levelToY (atPointer) - point.y) > kPeakReach || atPointer < kPeakFloorDb)
        return peak;

    int best = d;
    float bestLevel = atPointer;
    for (int k = std::max (0, d - kPeakColumns); k <= std::min (d + kPeakColumns, n - 1); ++k)
    {
        const float level = spectrumColumnLevel (kPostRow, k);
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

void CurveDisplay::drawPeakMarker (juce::Graphics& g) const
{
    const juce::Point<float> centre (geometry.frequencyToX (shownPeak.frequency), geometry.levelToY (shownPeak.level));
    g.setColour (withAlphaByte (Palette::accentSoft, 0xe6));
    g.drawEllipse (centre.x - 7.0f, centre.y - 7.0f, 14.0f, 14.0f, 1.2f);
    g.setColour (withAlphaByte (Palette::accentSoft, 0x59));
    fillCircle (g, centre, 2.0f);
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
    if (overlay.empty())
        return;

    const int last = lastSpectrumColumn();
    if (last < 2)
        return;

    const float tilt = tiltDbPerOctave();
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (getLocalBounds().getIntersection (
        juce::Rectangle<float> (geometry.x0, geometry.y0, geometry.width, geometry.height).toNearestInt()));

    const int viewed = view.getTarget();
    const int hovered = view.hoveredTrack;
    juce::Path line, fill;

    const auto drawTrack = [&] (const OverlayTrack& track, float fillStrength, float lineAlpha, float lineWidth)
    {
        columns.reduce (last, tilt, [&track] (double low, double high)
                        { return SpectrumColumns::logSpectrumLevel (track.spectrum.data(), low, high); });
        makeSpectrumPaths (last, line, fill);

        const juce::Colour colour (track.colour);
        if (fillStrength > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient::vertical (withAlphaFraction (colour, fillStrength), geometry.y0,
                                                               withAlphaFraction (colour, 0.15f * fillStrength),
                                                               geometry.y0 + geometry.height));
            g.fillPath (fill);
        }
        g.setColour (withAlphaFraction (colour, lineAlpha));
        g.strokePath (line, thinStroke (lineWidth));
    };

    for (const auto& track : overlay.tracks())
        if (track.slot != viewed && track.slot != hovered && view.isTrackShown (track.slot))
            drawTrack (track, 0.08f, 0.45f, 1.1f);

    for (const auto& track : overlay.tracks())
        if (track.slot != viewed && track.slot == hovered)
            drawTrack (track, 0.22f, 0.95f, 1.5f);
}

void CurveDisplay::drawTags (juce::Graphics& g)
{
    for (auto& track : overlay.tracks())
        track.tagBounds = {};

    const float rowStart = geometry.x0 + 60.0f;
    const float wrapAt = geometry.x0 + geometry.width - 48.0f;
    float x = rowStart;
    float y = geometry.y0 + geometry.topInset + 6.0f;
    const auto font = labelFont (8.5f);
    g.setFont (font);

    if (view.isRemote())
        x += drawRemoteTag (g, x, y);

    const int viewed = view.getTarget();
    for (auto& track : overlay.tracks())
    {
        if (track.slot == viewed)
            continue;

        const bool shown = view.isTrackShown (track.slot);
        const bool hover = track.slot == view.hoveredTrack;
        const auto label = track.name.toUpperCase();
        const float width = font.getStringWidthFloat (label) + 26.0f;
        if (x + width > wrapAt && x > rowStart)
        {
            x = rowStart;
            y += 22.0f;
        }

        const juce::Colour colour (track.colour);
        if (shown || hover)
        {
            g.setColour (withAlphaFraction (colour, hover ? 0.22f : 0.12f));
            g.fillRoundedRectangle (x, y, width, 16.0f, 8.0f);
        }
        g.setColour (withAlphaFraction (colour, shown ? 0.95f : 0.45f));
        g.fillEllipse (x + 9.0f, y + 5.5f, 5.0f, 5.0f);

        if (shown)
            g.setColour (withAlphaByte (colour, 0xf2));
        else
            g.setColour (withAlphaByte (Palette::white, hover ? 0xff : 0xcc));
        g.drawText (label, juce::Rectangle<float> (x + 19.0f, y, width - 19.0f, 16.0f),
                    juce::Justification::centredLeft, false);

        track.tagBounds = { x - 3.0f, y - 3.0f, width + 6.0f, 22.0f };
        x += width + 8.0f;
    }
}

// The remote view's frame around the whole graph, and its home tag; returns the tag's advance.
float CurveDisplay::drawRemoteTag (juce::Graphics& g, float x, float y)
{
    const juce::Colour colour (view.trackColour());
    g.setColour (withAlphaByte (colour, 0x99));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, 6.0f, 1.4f);

    const auto font = g.getCurrentFont();
    const auto name = view.trackName().toUpperCase();
    const float width = font.getStringWidthFloat (name) + font.getStringWidthFloat (kHomeCaption) + 34.0f;

    g.setColour (withAlphaByte (colour, 0x29));
    g.fillRoundedRectangle (x, y, width, 16.0f, 8.0f);
    g.setColour (colour);
    g.drawText (name, juce::Rectangle<float> (x + 10.0f, y, width - 10.0f, 16.0f), juce::Justification::centredLeft,
                false);
    g.setColour (withAlphaByte (colour, 0x99));
    g.drawText (kHomeCaption, juce::Rectangle<float> (x, y, width - 10.0f, 16.0f), juce::Justification::centredRight,
                false);
    return width + 14.0f;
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

    std::fill (cutPerPoint.begin(), cutPerPoint.end(), 0.0f);
    const auto profile = view.makeRoomCutProfile();
    const bool cut = std::any_of (profile.begin(), profile.end(), [] (float v) { return v < kCutVisibleDb; });

    if (cut)
    {
        const double scale = (link::kCutProfilePoints - 1) / std::log (kCutSpan);
        for (size_t i = 0; i < cutPerPoint.size(); ++i)
        {
            const double h = std::log (pointFrequencies[i] / kCutLowestHz) * scale;
            if (h <= 0.0 || h >= link::kCutProfilePoints - 1)
                continue;
            const int k = (int) std::floor (h);
            const auto t = (float) (h - k);
            cutPerPoint[i] = profile[k] + (profile[k + 1] - profile[k]) * t;
        }
    }

    const bool page = selectedBand == kMakeRoomPage;
    if (!cut && !page)
        return;

    g.setColour (withAlphaFraction (Palette::violet, page ? 0.28f : 0.18f));
    g.fillPath (closedCurvePath (cutPerPoint));
    g.setColour (withAlphaByte (Palette::violet, page ? 0xff : 0xcc));
    g.strokePath (curvePath (cutPerPoint), thinStroke (page ? 1.8f : 1.3f));

    if (!page)
        return;

    const float low = geometry.frequencyToX (juce::jlimit (10.0f, 30000.0f, view.getParam ("mr_lo")));
    const float high = geometry.frequencyToX (juce::jlimit (10.0f, 30000.0f, view.getParam ("mr_hi")));
    g.setColour (withAlphaByte (Palette::violet, 0x0f));
    g.fillRect (juce::Rectangle<float> (low, geometry.y0, high - low, geometry.height));
    g.setColour (withAlphaByte (Palette::violet, 0x59));
    g.fillRect (juce::Rectangle<float> ((float) (int) low, geometry.y0, 1.0f, geometry.height));
    g.fillRect (juce::Rectangle<float> ((float) (int) high, geometry.y0, 1.0f, geometry.height));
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

        if (hasGain (dragBand))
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
    if (hasGain (band))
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
