/*
 * Turns mouse events on the EQ graph into parameter edits, band selection and hover state. A press
 * is tested against nodes first, then track tags, then spectrum peaks. On a node or a peak it goes
 * through startDrag, later moves go through dragTo, and mouseUp closes the gestures. Edits are
 * written to the view and the graph's curves are then marked dirty, which is why handlers bring
 * the curves up to date before they hit-test. dragBand, dragMode and gestureOpen carry a drag from
 * one event to the next and are set and cleared together.
 */
#include "CurveMouse.h"

#include "CurveDisplay.h"
#include "plugin/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
namespace
{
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
// Vertical distance that doubles or halves Q; with Shift it takes five times as far, 300 px.
constexpr double kPixelsPerQDoubling = 60.0;
constexpr float kFineFactor = 0.2f;
constexpr double kLowCutBelowHz = 50.0, kHighCutAboveHz = 12000.0;
constexpr double kWheelGainStep = 3.0, kWheelQExponent = 1.5, kWheelFine = 0.25;
// Band type codes handed to addBand.
constexpr int kBell = 0, kLowCut = 3, kHighCut = 4;
} // namespace

CurveMouse::CurveMouse (CurveDisplay& display)
    : graph (display), view (display.view), geometry (display.geometry), curves (display.curves)
{
}

juce::String CurveMouse::bandId (int band, const char* suffix) const
{
    return bandParameterId (band, suffix);
}

//==============================================================================
// Hit tests

int CurveMouse::bandAt (juce::Point<float> point) const
{
    int best = -1;
    float bestDistance = kHitRadius;
    for (int n = 0; n < BandCurves::kBands; ++n)
    {
        if (!view.isBandUsed (n))
            continue;

        const float distance = point.getDistanceFrom (graph.nodePosition (n));
        // The selected node wins at once, even over a nearer one already found, so it can still be
        // grabbed where nodes overlap. Both tests are strict: a node exactly 13 px away is missed.
        if (n == graph.selectedBand && distance < kHitRadius)
            return n;
        if (distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

// Adds the display tilt, so that the level can be compared with the spectrum as drawn.
float CurveMouse::spectrumColumnLevel (int row, int column) const
{
    const auto& columns = graph.columns;
    return graph.spectra->levelAt (row, columns.lowerEdge (column), columns.upperEdge (column))
           + columns.tiltAt (column, graph.tiltDbPerOctave());
}

CurveMouse::Peak CurveMouse::peakAt (juce::Point<float> point) const
{
    Peak peak;
    const int n = graph.columns.size();
    // The check for columns must come before the clamp below, whose upper bound would otherwise be
    // -1.
    if (n == 0 || view.getParam ("an_post") <= 0.5f || !graph.spectra->hasSignal (SpectrumSource::kPostRow))
        return peak;

    const int d = juce::jlimit (0, n - 1, (int) (point.x - geometry.x0));
    const float atPointer = spectrumColumnLevel (SpectrumSource::kPostRow, d);
    // The distance is taken to the level in the pointer's own column, so the pointer has to be
    // close to the drawn line itself, not to the summit found next.
    if (std::abs (geometry.levelToY (atPointer) - point.y) > kPeakReach || atPointer < kPeakFloorDb)
        return peak;

    int best = d;
    float bestLevel = atPointer;
    // From column 100 this scans 86 to 114, cut short at the edges. The strict comparison keeps
    // the pointer's column when nothing nearby is louder.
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
    peak.frequency = graph.pointFrequencies[(size_t) best];
    peak.level = bestLevel;
    return peak;
}

int CurveMouse::tagAt (juce::Point<float> point) const noexcept
{
    // Where tags overlap, the first in the overlay's order wins.
    for (const auto& track : graph.overlay.tracks())
        if (track.tagBounds.getWidth() > 0.0f && track.tagBounds.getHeight() > 0.0f && track.tagBounds.contains (point))
            return track.slot;
    return -1;
}

//==============================================================================
// Hover

void CurveMouse::clearHoveredTrack()
{
    // Without this flag, a move over empty space would overwrite a hovered track that was set
    // elsewhere.
    if (!hoveredTrackSet)
        return;
    view.hoveredTrack = -1;
    hoveredTrackSet = false;
}

void CurveMouse::updateHover (juce::Point<float> point)
{
    const int hit = bandAt (point);
    if (hit != hoveredBand)
    {
        hoveredBand = hit;
        // The hovered band is drawn stronger in the cached curve image, so a change of hover makes
        // that image stale.
        graph.curveImageDirty = true;
    }

    bool onTag = false;
    // A node hides both tag and peak; a tag in turn hides the peak found just before it.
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
    graph.setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::CrosshairCursor);
}

void CurveMouse::mouseMove (const juce::MouseEvent& e)
{
    graph.bringCurvesUpToDate();
    pointer = e.position;
    pointerInside = true;
    updateHover (e.position);
    graph.repaint();
}

void CurveMouse::mouseExit (const juce::MouseEvent&)
{
    // pointer keeps its last position, so readers need pointerInside to know that it is stale. A
    // drag in progress is left alone.
    pointerInside = false;
    shownPeak.found = false;
    clearHoveredTrack();
    if (hoveredBand != -1)
    {
        hoveredBand = -1;
        graph.curveImageDirty = true;
    }
    graph.repaint();
}

//==============================================================================
// Presses and drags

void CurveMouse::setGestures (bool open)
{
    // The three gestures open and close together because a drag may switch between position and Q
    // before its release. dragBand names the parameters, so it must be set before opening and kept
    // until after closing.
    for (const auto* suffix : { "freq", "gain", "q" })
    {
        if (open)
            view.beginGesture (bandId (dragBand, suffix));
        else
            view.endGesture (bandId (dragBand, suffix));
    }
    gestureOpen = open;
}

// press is where distances are measured from and pointerNow is where the pointer is; the two
// differ for a band made on a peak.
void CurveMouse::startDrag (int band, int mode, juce::Point<float> press, juce::Point<float> pointerNow,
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

void CurveMouse::mouseDown (const juce::MouseEvent& e)
{
    if (auto* editor = graph.findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();

    graph.bringCurvesUpToDate();
    pointer = e.position;
    const int hit = bandAt (e.position);

    if (hit < 0)
    {
        if (const int slot = tagAt (e.position); slot >= 0)
        {
            // The second press of a double-click is skipped here and mouseDoubleClick toggles once
            // more, so a double-click leaves the track's shown state as it was and sets the
            // target.
            if (e.getNumberOfClicks() == 1)
                view.toggleTrackShown (slot);
            return;
        }
    }

    if (hit >= 0)
    {
        graph.selectBand (hit);
        // Returning here keeps a right press from opening gestures or starting a solo.
        if (e.mods.isRightButtonDown())
        {
            if (graph.onBandMenu)
                graph.onBandMenu (hit);
            return;
        }

        if (graph.soloModeButton.getToggleState())
        {
            view.setSolo (hit, true);
            // Kept apart from the solo button, so mouseUp ends the solo even if the button has
            // changed by then.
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

    // A press on empty space, away from a peak, clears the selection.
    if (const auto peak = peakAt (e.position); peak.found)
        addBandOnPeak (peak, e.position);
    else
        graph.selectBand (-1);
}

void CurveMouse::addBandOnPeak (const Peak& peak, juce::Point<float> pointerNow)
{
    const int band = view.addBand (kBell, peak.frequency, 0.0, kPeakBandQ);
    if (band < 0)
        return;

    // Rebuilt at once, so that the new band is already in the curves when it is selected and
    // dragged.
    graph.markCurvesDirty();
    graph.rebuildCurves();
    graph.selectBand (band);
    // The drag is anchored at the new node, at the peak's frequency and 0 dB, while pointerNow is
    // the start of the gain steps. Gain therefore begins at 0 wherever the pointer is, and without
    // Shift the first move takes the frequency to the pointer's x.
    startDrag (band, peakDrag, { geometry.frequencyToX (peak.frequency), geometry.gainToY (0.0) }, pointerNow,
               peak.frequency, 0.0, kPeakBandQ);
    shownPeak.found = false;
}

void CurveMouse::mouseDrag (const juce::MouseEvent& e)
{
    pointer = e.position;
    // Presses on a tag, on empty space or for the menu start no drag, so their moves end here.
    if (dragMode == noDrag || dragBand < 0)
        return;

    graph.bringCurvesUpToDate();
    dragTo (e.position, e.mods.isShiftDown(), e.mods.isCommandDown() || e.mods.isAltDown());
}

void CurveMouse::dragTo (juce::Point<float> pointerNow, bool fineHeld, bool modifier)
{
    // Ctrl or Alt pressed or released mid-drag switches between position and Q without moving the
    // band: the new mode measures from here.
    if ((dragMode == positionDrag && modifier) || (dragMode == qDrag && !modifier))
    {
        // peakDrag does not get here, so a band made on a peak stays in position mode until the
        // release.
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
    // Gain adds up steps since the last event, so pressing Shift affects just the movement that
    // follows; frequency and Q scale the whole distance from pressPoint.
    const double sinceLast = (pointerNow.y - lastPointer.y) * fine;
    lastPointer = pointerNow;
    // From a Q of 1, 60 px up gives 2 and 60 px down gives 0.5.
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
            // The gain scale spans twice the range: with a range of 12 and a height of 300 px, a
            // pixel is 0.08 dB and 50 px up add 4 dB. The max prevents a division by zero.
            const double perPixel = 2.0 * geometry.range / std::max (1.0f, geometry.gainScaleHeight());
            // The running value itself is clamped, so a drag pulled past the limit responds as
            // soon as it turns back.
            workingGain = juce::jlimit (kMinGain, kMaxGain, workingGain - perPixel * sinceLast);
            view.setParam (bandId (dragBand, "gain"), (float) workingGain);
        }
        else
        {
            // A band without gain uses vertical movement for Q instead.
            view.setParam (bandId (dragBand, "q"), (float) draggedQ);
        }
    }
    graph.markCurvesDirty();
    graph.repaint();
}

void CurveMouse::mouseUp (const juce::MouseEvent&)
{
    if (heldSoloBand >= 0)
    {
        view.setSolo (heldSoloBand, false);
        heldSoloBand = -1;
    }

    // onEditEnd comes after the gestures are closed. It also follows a press without movement,
    // since startDrag has already opened them.
    if (gestureOpen && dragBand >= 0)
    {
        setGestures (false);
        if (graph.onEditEnd)
            graph.onEditEnd();
    }

    // Cleared last, because setGestures still needs dragBand above.
    gestureOpen = false;
    dragMode = noDrag;
    dragBand = -1;
}

//==============================================================================
// Double-clicks and the wheel

void CurveMouse::mouseDoubleClick (const juce::MouseEvent& e)
{
    graph.bringCurvesUpToDate();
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

void CurveMouse::resetBand (int band)
{
    // The frequency stays as it is; just one parameter is reset.
    if (curves.hasGain (band))
        view.setParam (bandId (band, "gain"), 0.0f);
    else
        view.setParam (bandId (band, "q"), (float) kCutQ);

    graph.markCurvesDirty();
    if (graph.onEditEnd)
        graph.onEditEnd();
}

void CurveMouse::addBandAt (juce::Point<float> point)
{
    const double frequency = geometry.xToFrequency (point.x);
    const double gain = juce::jlimit (kMinGain, kMaxGain, geometry.yToGain (point.y));

    int band = -1;
    // 40 Hz makes a low cut and 15 kHz a high cut, both with a gain of 0 whatever the pointer's
    // height. 50 Hz and 12 kHz themselves still make a bell, at the gain under the pointer.
    if (frequency < kLowCutBelowHz)
        band = view.addBand (kLowCut, frequency, 0.0, kCutQ);
    else if (frequency > kHighCutAboveHz)
        band = view.addBand (kHighCut, frequency, 0.0, kCutQ);
    else
        band = view.addBand (kBell, frequency, gain, 1.0);

    if (band < 0)
        return;

    graph.markCurvesDirty();
    graph.selectBand (band);
    if (graph.onEditEnd)
        graph.onEditEnd();
}

void CurveMouse::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    graph.bringCurvesUpToDate();
    int band = bandAt (e.position);
    // Away from the nodes the wheel edits the selected band, if there is one in use.
    if (band < 0)
        band = graph.selectedBand;
    if (band < 0 || !view.isBandUsed (band))
        return;

    // Sideways movement counts when there is no vertical one, as some systems turn Shift with the
    // wheel into horizontal scrolling.
    const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    const double change = delta * (e.mods.isShiftDown() ? kWheelFine : 1.0);

    if (e.mods.isCommandDown())
    {
        const auto id = bandId (band, "gain");
        // A delta of 0.5 adds 1.5 dB, or 0.375 dB with Shift.
        view.setParam (id, (float) juce::jlimit (kMinGain, kMaxGain, view.getParam (id) + kWheelGainStep * change));
    }
    else
    {
        const auto id = bandId (band, "q");
        // Q moves by ratio: a delta of 0.5 multiplies it by about 1.68, and -0.5 takes it back
        // unless a limit was reached.
        view.setParam (id, (float) juce::jlimit (kMinQ, kMaxQ, view.getParam (id) * std::pow (2.0, kWheelQExponent * change)));
    }

    graph.markCurvesDirty();
    // A wheel event counts as a complete edit of its own, with no gesture held open.
    if (graph.onEditEnd)
        graph.onEditEnd();
}
} // namespace kelto::ui
