/*
 * Draws a fixed lane for the sum and below it a scrolling lane per track, each a stack of recent
 * spectra, and turns clicks into the tracks shown or mixed. The timer feeds it: updateData()
 * rebuilds the list of lanes when the link changes, passes fresh spectra to the track lanes and
 * then updates the sum. It repaints only when the lanes' signature or the view state differs from
 * what was last painted. Painting and hit testing share the layout, the scroll position and the
 * lane order: 0 is the sum, 1 the own track, the rest other tracks.
 */
#include "LinkDock.h"

#include "platform/LinkClock.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelto::ui
{
namespace
{
constexpr int kTimerMs = 33;
// With a tick every 33 ms, one tick after an update is too early and the second (66 ms) is due, so
// new data is taken about 15 times a second.
constexpr std::int64_t kUpdateIntervalMicros = 50000;
// A track that has published nothing for more than 0.4 s counts as having no spectrum.
constexpr std::int64_t kFreshSpectraMicros = 400000;
constexpr float kWheelStep = 90.0f;

const juce::Colour kSumColour { 0xffc8c8ce };
const juce::Colour kOwnColour { 0xffd8d8de };
constexpr float kOtherSaturation = 0.7f;

const juce::String kSumName { "ALL" };
const juce::String kHintWithTracks { juce::CharPointer_UTF8 (
    "CLICK: SHOW IN YOUR GRAPH   \xc2\xb7   DOUBLE-CLICK: MIX THAT TRACK") };
const juce::String kHintAlone { "ADD ZARVO EQ TO ANOTHER TRACK AND IT APPEARS HERE" };

// Title row.
constexpr float kTitleFontSize = 9.0f;
const juce::Rectangle<float> kTitleBox { 14.0f, 10.0f, 200.0f, 16.0f };
constexpr float kHintRightInset = 394.0f;
constexpr float kHintWidth = 380.0f;
constexpr juce::uint8 kHintAlpha = 0x99;

// Lanes and ridges.
constexpr float kLaneCorner = 7.0f;
constexpr float kRidgeBottomInset = 6.0f;
constexpr float kRidgeHeightShare = 0.62f; // of the lane height, for the newest ridge at full level
constexpr float kRidgeSpacingInset = 10.0f;
constexpr float kRidgeFloorDb = -84.0f;
// From -84 dB up, so a ridge reaches full height at -18 dB and stays there for anything louder.
constexpr float kRidgeRangeDb = 66.0f;
// An exponent above 1 presses low levels down: half of the range gives 0.5^1.6 = 0.33 of the
// height.
constexpr float kRidgeCurve = 1.6f;
// Carries the filled area past the bottom of the lane, where paintLane() clips it, so that its
// lower edge does not show.
constexpr float kAreaOverhang = 2.0f;
constexpr float kOldRidgeWidth = 1.0f;
constexpr float kGlowWidth = 4.0f;
constexpr float kGlowAlphaLit = 0.28f, kGlowAlpha = 0.18f;
constexpr juce::uint8 kNewestAreaAlpha = 0x12;
constexpr float kNewestWidth = 1.5f;
constexpr float kDominatedAlpha = 0.95f;
constexpr float kUndominatedAlpha = 0.55f;

// Lane decorations.
constexpr float kIdleFontSize = 7.5f;
constexpr float kIdleAlpha = 0.6f;
constexpr float kMarkerInset = 8.0f, kMarkerWidth = 3.0f, kMarkerCorner = 1.5f, kMarkerAlpha = 0.9f;
constexpr float kMixedOutlineAlpha = 0.95f, kHoveredOutlineAlpha = 0.45f;
constexpr float kMixedOutlineWidth = 1.6f;

// Label column.
constexpr float kDotSize = 5.0f;
constexpr float kSumNameSize = 9.0f, kTrackNameSize = 8.5f, kSmallestNameSize = 6.5f, kNameSizeStep = 0.5f;
constexpr float kSumNameBox = 54.0f, kTrackNameBox = 45.0f, kNameBoxHeight = 12.0f;
constexpr float kSumNameLeft = 14.0f, kTrackNameLeft = 23.0f, kNameColumnRight = 68.0f;
constexpr juce::uint8 kNameAlphaLit = 0xff, kNameAlpha = 0xd9;
constexpr float kTagFontSize = 7.0f;
const juce::Rectangle<float> kTagBox { 23.0f, 0.0f, 54.0f, 10.0f }; // y follows the lane
constexpr float kTagOffset = 13.0f;
constexpr juce::uint8 kYouAlpha = 0x73;
constexpr float kRoomAlpha = 0.9f;

// Scroll bar.
constexpr float kScrollBarGap = 3.0f, kScrollBarWidth = 3.0f, kScrollBarCorner = 1.5f, kMinimumThumb = 18.0f;
constexpr juce::uint8 kThumbAlpha = 0x99;

// Frequency labels.
constexpr int kLabelFrequencies[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
constexpr float kLabelFontHeight = 11.25f;
// The columns run logarithmically from 20 Hz to 20 * 1000 = 20 kHz.
constexpr float kLowestLabelled = 20.0f, kLabelledRatio = 1000.0f; // the columns' span
constexpr float kLabelBoxWidth = 32.0f, kLabelBoxHeight = 12.0f, kLabelRowOffset = 41.0f;

bool isFresh (std::uint64_t publishedAt, std::int64_t now) noexcept
{
    // The unsigned time is capped before the cast, since a larger value would turn negative and
    // look very old. A time later than now gives a negative age and counts as fresh. Published at
    // 1000000, a block is fresh up to 1400000 and stale from 1400001.
    const auto published = (std::int64_t) std::min<std::uint64_t> (publishedAt, std::numeric_limits<std::int64_t>::max());
    return now - published <= kFreshSpectraMicros;
}

DockLanes::Lane makeLane (int slot, bool self, const juce::String& name, juce::Colour colour, bool active)
{
    DockLanes::Lane lane;
    lane.slot = slot;
    lane.self = self;
    lane.name = name;
    lane.colour = colour;
    lane.active = active;
    return lane;
}

juce::String frequencyLabel (int hertz)
{
    // Dividing whole numbers cuts the remainder, which is fine for full thousands: 2000 becomes
    // "2k", but 1500 would become "1k".
    return hertz < 1000 ? juce::String (hertz) : juce::String (hertz / 1000) + "k";
}
} // namespace

LinkDock::LinkDock (view::EqView& eqView)
    : view (eqView), processor (eqView.getProcessor()), clock (platform::linkClockMicros)
{
    setOpaque (true);
    // The lanes have to exist before the first paint, because paint() draws lane 0 without asking
    // for the size.
    rebuildLanes (clock());
    startTimer (kTimerMs);
}

LinkDock::~LinkDock()
{
    stopTimer();
}

void LinkDock::setClock (Clock newClock)
{
    clock = std::move (newClock);
}

// Can be null. needsRebuild() and rebuildLanes() check for that and record the answer in
// builtLinked, on which the update methods rely.
link::LinkBus* LinkDock::bus() const noexcept
{
    return processor.getLinkMember().getBus();
}

//==============================================================================
void LinkDock::timerCallback()
{
    const auto now = clock();
    bool changed = false;

    // The flag makes the first tick update whatever the clock reads.
    if (! updatedOnce || now - lastUpdate >= kUpdateIntervalMicros)
    {
        updatedOnce = true;
        lastUpdate = now;
        updateData (now);

        // Silent tracks settle at the floor, and a lane that stopped moving shows what it showed.
        const auto signature = lanes.signature (kRidgeFloorDb);
        changed = signature != paintedLanes;
        paintedLanes = signature;
    }

    // Painting the ridges is the dock's whole cost, and a tick without new data and with the view
    // as it was would paint the same pixels again.
    const auto viewState = currentViewState();
    if (viewState != paintedViewState)
    {
        paintedViewState = viewState;
        changed = true;
    }

    if (changed)
        repaint();
}

// Collects what the painting reads from the view, so that the tick can tell by one comparison
// whether anything there changed. Anything else that paint() starts to read from the view has to
// be added here.
LinkDock::ViewState LinkDock::currentViewState() const
{
    ViewState state;
    state.target = view.getTarget();
    for (int slot = 0; slot < link::kSlotCount; ++slot)
        if (view.isTrackShown (slot))
            state.shownTracks |= 1u << slot;
    // With MAKE ROOM off the source is taken as -1, so that changing it then brings no repaint;
    // its tag is not drawn either.
    state.makeRoomSource = view.getParam ("mr_on") > 0.5f ? view.makeRoomSourceSlot() : -1;
    return state;
}

void LinkDock::updateData (std::int64_t now)
{
    // The rebuild comes first because the steps below go by the indices and slots of the lanes.
    if (needsRebuild())
        rebuildLanes (now);

    // Past this line the bus is not null: needsRebuild() has just compared the link with
    // builtLinked, and a difference would have led to a rebuild. refreshActivity() and
    // updateTrackLanes() use the bus without a check of their own.
    if (! builtLinked)
        return;

    refreshActivity (now);
    updateTrackLanes (now);
    // Comes last, so that the sum is updated after the tracks of the same pass.
    lanes.updateSum();
}

bool LinkDock::needsRebuild() const
{
    const auto* link = bus();
    const bool linked = processor.isLinked() && link != nullptr;
    // The counter is read only when linked, since there may be no bus otherwise.
    return lanes.size() == 0 || linked != builtLinked || (linked && link->changeCounter() != lastChangeCounter);
}

void LinkDock::rebuildLanes (std::int64_t now)
{
    std::vector<DockLanes::Lane> fresh;
    // The sum has to be pushed first: the loops over tracks start at index 1 and the painting
    // treats index 0 as the sum.
    fresh.push_back (makeLane (-1, false, kSumName, kSumColour, false));

    auto* link = bus();
    builtLinked = processor.isLinked() && link != nullptr;

    if (builtLinked)
    {
        // Read first, so that a change during the listing brings another rebuild.
        lastChangeCounter = link->changeCounter();
        const auto live = link->listLiveSlots (now);
        const auto ownSlot = processor.getLinkSlot();
        const auto own = std::find_if (live.begin(), live.end(), [&] (const auto& info) { return info.slot == ownSlot; });

        // The own track keeps its place at index 1 even when the bus does not list it; it then
        // shows the processor's name for it and counts as inactive.
        if (own != live.end())
            fresh.push_back (makeLane (ownSlot, true, own->name, kOwnColour, own->active));
        else
            fresh.push_back (makeLane (ownSlot, true, processor.getTrackName(), kOwnColour, false));

        for (const auto& info : live)
            if (info.slot != ownSlot)
                fresh.push_back (makeLane (info.slot, false, info.name, juce::Colour (info.colour), info.active));
    }
    else
    {
        // A negative slot keeps paintLane() from marking a track as idle when it is not linked at
        // all.
        fresh.push_back (makeLane (-2, true, processor.getTrackName(), kOwnColour, false));
    }

    lanes.replaceLanes (std::move (fresh));
    // The number of lanes may have changed, and with it the lane positions and the scroll range.
    updateLayout();

    // The index belonged to the old list and could now point at another track.
    if (hoveredLane >= 0)
        setHoveredLane (-1);
}

// Whether a track's audio runs changes without the membership changing, so the flags are read on
// every update; names and colours wait for the next rebuild, which their changes bring.
void LinkDock::refreshActivity (std::int64_t now)
{
    const auto live = bus()->listLiveSlots (now);

    for (int i = 1; i < lanes.size(); ++i)
    {
        auto& lane = lanes[i];
        const auto info = std::find_if (live.begin(), live.end(), [&] (const auto& entry) { return entry.slot == lane.slot; });
        // A slot that has left the list since the last rebuild turns inactive here and does not
        // have to wait for that rebuild.
        lane.active = info != live.end() && info->active;
    }
}

void LinkDock::updateTrackLanes (std::int64_t now)
{
    auto* link = bus();
    link::SpectraBlock block;

    for (int i = 1; i < lanes.size(); ++i)
    {
        const auto slot = lanes[i].slot;
        // The order of these tests matters. The block is reused from lane to lane, so its time may
        // be looked at only after a successful read for this slot; otherwise the previous lane's
        // data could pass as this one's.
        const bool live = slot >= 0 && link->readSpectra (slot, block) && isFresh (block.publishedAt, now);
        // A null pointer tells the lane that its track has no current spectrum; the lane is still
        // updated in this pass.
        lanes.updateTrack (i, live ? block.post : nullptr);
    }
}

//==============================================================================
void LinkDock::resized()
{
    // The layout has to come first, because the columns are counted from its lane width: one per
    // whole unit, so 431.7 gives 431.
    updateLayout();
    lanes.setColumnCount ((int) layout.laneWidth);
}

void LinkDock::updateLayout()
{
    layout = DockLayout::compute (getWidth(), getHeight(), lanes.size());
    // Fewer lanes or a taller dock shorten the range: a scroll of 120 becomes 40 when the new
    // maximum is 40.
    scroll = juce::jlimit (0.0f, layout.maxScroll, scroll);
}

juce::String LinkDock::getHint() const
{
    // The sum and the own track are always in the list, so a third lane means that another track
    // is there.
    return lanes.size() > 2 ? kHintWithTracks : kHintAlone;
}

float LinkDock::nameFontSize (const juce::String& upperCaseName, bool sumLane)
{
    const auto box = sumLane ? kSumNameBox : kTrackNameBox;
    auto size = sumLane ? kSumNameSize : kTrackNameSize;

    // Shrinks the name in steps of 0.5 until it fits its box. A track name goes from 8.5 through
    // 8, 7.5 and 7 to 6.5 and stays there even if it is still too wide.
    while (size > kSmallestNameSize && labelFont (size).getStringWidthFloat (upperCaseName) > box)
        size -= kNameSizeStep;

    return size;
}

//==============================================================================
int LinkDock::laneAt (juce::Point<float> position) const
{
    for (int i = 0; i < lanes.size(); ++i)
    {
        // The track lanes scroll, so one that has moved out of the viewport must not catch clicks
        // meant for the sum lane or the title. The sum lane stays put and skips this test.
        if (i > 0 && ! layout.viewport.contains (position))
            continue;

        const auto bounds = getLaneBounds (i);
        // The hit area starts at the label column, so names react as well as the lanes. The right
        // and bottom edges do not belong to the lane.
        if (position.x >= DockLayout::kLabelColumnX && position.y >= bounds.getY() && position.x < bounds.getRight()
            && position.y < bounds.getBottom())
            return i;
    }

    return -1;
}

void LinkDock::setHoveredLane (int lane)
{
    const bool changed = lane != hoveredLane;
    hoveredLane = lane;
    // The view carries the slot, not the lane index, and gets -1 when the pointer is not on
    // another track.
    view.hoveredTrack = isOtherTrack (lane) ? lanes[lane].slot : -1;
    // The hand appears on the own lane too, where a double-click goes back to the own EQ.
    setMouseCursor (lane >= 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (changed)
        repaint();
}

void LinkDock::mouseMove (const juce::MouseEvent& event)
{
    setHoveredLane (laneAt (event.position));
}

void LinkDock::mouseExit (const juce::MouseEvent&)
{
    setHoveredLane (-1);
}

void LinkDock::mouseDown (const juce::MouseEvent& event)
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();

    // The second press of a double-click leaves the decision to mouseDoubleClick.
    if (event.getNumberOfClicks() != 1)
        return;

    const auto lane = laneAt (event.position);
    // The track being mixed is left out, so a click on it changes nothing. mixLane() relies on
    // this same condition when it takes the first click back.
    if (! isOtherTrack (lane) || lanes[lane].slot == view.getTarget())
        return;

    view.toggleTrackShown (lanes[lane].slot);
    repaint();
    if (onDockChanged)
        onDockChanged();
}

void LinkDock::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto lane = laneAt (event.position);
    if (lane >= 1)
        mixLane (lane);
}

void LinkDock::mixLane (int lane)
{
    // -1 is the own EQ. It stays the target for a double-click on the own lane and on the track
    // already being mixed, so the same gesture enters a track and leaves it again.
    auto target = -1;

    if (isOtherTrack (lane) && lanes[lane].slot != view.getTarget())
    {
        // The first click of the double-click showed or hid the track: undo that.
        view.toggleTrackShown (lanes[lane].slot);
        // Double-clicking a hidden track in slot 3 shows it on the first press, hides it again
        // above and then makes 3 the target.
        target = lanes[lane].slot;
    }

    view.setTarget (target);
    repaint();
    if (onDockChanged)
        onDockChanged();
}

void LinkDock::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A positive delta moves towards the top: 0.5 takes 45 off the scroll position, down to 0 at
    // the lowest.
    const auto next = juce::jlimit (0.0f, layout.maxScroll, scroll - wheel.deltaY * kWheelStep);

    if (next != scroll)
    {
        scroll = next;
        repaint();
    }
}

//==============================================================================
void LinkDock::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    paintTitle (g);
    // Drawn outside the clip below, since the sum lane does not scroll.
    paintLane (g, 0);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path viewport;
        // The viewport has fractional edges and the rectangle forms of reduceClipRegion() take
        // integers, so it is passed as a path.
        viewport.addRectangle (layout.viewport);
        g.reduceClipRegion (viewport);

        for (int i = 1; i < lanes.size(); ++i)
            if (getLaneBounds (i).intersects (layout.viewport))
                paintLane (g, i);
    }

    paintScrollBar (g);
    paintFrequencyLabels (g);

    g.setColour (Palette::hairline);
    g.fillRect ((float) getWidth() - 1.0f, 0.0f, 1.0f, (float) getHeight());
}

void LinkDock::paintTitle (juce::Graphics& g) const
{
    g.setFont (labelFont (kTitleFontSize));
    g.setColour (Palette::textFaint);
    g.drawText ("SESSION", kTitleBox, juce::Justification::centredLeft, false);

    g.setColour (Palette::textFaint.withAlpha (kHintAlpha));
    const juce::Rectangle<float> hintBox ((float) getWidth() - kHintRightInset, kTitleBox.getY(), kHintWidth,
                                          kTitleBox.getHeight());
    g.drawText (getHint(), hintBox, juce::Justification::centredRight, false);
}

void LinkDock::paintLane (juce::Graphics& g, int index) const
{
    const auto& lane = lanes[index];
    const auto bounds = getLaneBounds (index);
    const bool mixed = ! lane.self && lane.slot == view.getTarget();
    const bool lit = index == hoveredLane || mixed;
    const bool track = index > 0;
    // Other tracks are drawn with 70 % of their saturation unless they are being mixed. The
    // marker, the outline and the labels keep the full colour.
    const auto drawing = (! track || lane.self || mixed) ? lane.colour : lane.colour.withMultipliedSaturation (kOtherSaturation);

    juce::Path shape;
    shape.addRoundedRectangle (bounds, kLaneCorner);
    g.setColour (Palette::well);
    g.fillPath (shape);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        // Keeps the ridges and their overhang inside the rounded corners. The outline is drawn
        // after this block, so it is neither clipped nor covered.
        g.reduceClipRegion (shape);
        paintRidges (g, index, bounds, drawing, lit);
    }

    // The slot test leaves out an unlinked own lane, whose active flag is also false.
    if (track && ! lane.active && lane.slot >= 0)
    {
        g.setFont (labelFont (kIdleFontSize));
        g.setColour (Palette::textFaint.withAlpha (kIdleAlpha));
        g.drawText ("IDLE", bounds.reduced (10.0f, 6.0f), juce::Justification::topRight, false);
    }

    if (isOtherTrack (index) && view.isTrackShown (lane.slot))
    {
        g.setColour (lane.colour.withAlpha (kMarkerAlpha));
        g.fillRoundedRectangle (bounds.getX() + 3.0f, bounds.getY() + kMarkerInset, kMarkerWidth,
                                bounds.getHeight() - 2.0f * kMarkerInset, kMarkerCorner);
    }

    if (track && lit)
        g.setColour (lane.colour.withAlpha (mixed ? kMixedOutlineAlpha : kHoveredOutlineAlpha));
    else
        g.setColour (Palette::hairline);
    g.drawRoundedRectangle (bounds, kLaneCorner, mixed ? kMixedOutlineWidth : 1.0f);

    paintLaneLabels (g, index, bounds, lit);
}

juce::Point<float> LinkDock::ridgePoint (juce::Rectangle<float> bounds, float baseline, int column, float level) const
{
    const auto n = (float) lanes.getColumnCount();
    // The level is limited to 0..1 before the power, as a negative base would give no number. At
    // -51 dB the share is 33 / 66 = 0.5 and the height 0.33, so in a lane 60 high the point lies
    // about 12 above its baseline.
    const auto height = std::pow (juce::jlimit (0.0f, 1.0f, (level - kRidgeFloorDb) / kRidgeRangeDb), kRidgeCurve);
    // Half a column is added to put the point at the column's centre.
    return { bounds.getX() + ((float) column + 0.5f) * bounds.getWidth() / n,
             baseline - height * kRidgeHeightShare * bounds.getHeight() };
}

// The history from the oldest to the newest, each ridge a little higher and hiding the older ones
// behind it; the newest one glows.
void LinkDock::paintRidges (juce::Graphics& g, int index, juce::Rectangle<float> bounds, juce::Colour colour,
                            bool lit) const
{
    const auto& history = lanes[index].history;
    const auto n = lanes.getColumnCount();
    // The curve takes every second column, so two columns or fewer would give a single point and
    // no line.
    if (history.empty() || n <= 2)
        return;

    const auto lh = bounds.getHeight();
    // Spreads the history over the height that the newest ridge leaves free. In a lane 60 high the
    // baselines span 60 - 37.2 - 10 = 12.8, so the oldest one at full level peaks 6 + 12.8 + 37.2
    // = 56 above the bottom, 4 short of the top.
    const auto spacing = (lh - kRidgeHeightShare * lh - kRidgeSpacingInset) / (float) (DockLanes::kHistoryDepth - 1);
    const auto areaBottom = bounds.getBottom() + kAreaOverhang;

    for (auto k = (int) history.size() - 1; k >= 0; --k)
    {
        const auto& values = history[(size_t) k];
        const auto baseline = bounds.getBottom() - kRidgeBottomInset - (float) k * spacing;

        juce::Path curve;
        juce::Point<float> first, last;
        for (int i = 0; i < n; i += 2)
        {
            last = ridgePoint (bounds, baseline, i, values[(size_t) i]);
            if (i == 0)
            {
                first = last;
                curve.startNewSubPath (last);
            }
            else
            {
                curve.lineTo (last);
            }
        }

        juce::Path area (curve);
        area.lineTo (last.x, areaBottom);
        area.lineTo (first.x, areaBottom);
        area.closeSubPath();

        // Filling with the lane's own background is what hides the older ridges. It works only
        // because the loop runs from the oldest to the newest.
        g.setColour (Palette::well);
        g.fillPath (area);

        if (k > 0)
        {
            // The opacity falls with the square of the age: halfway through the full depth it is
            // 0.25 * 0.55 + 0.08 = 0.22, and the last ridge keeps 0.08, so it never quite
            // vanishes.
            const auto fade = 1.0f - (float) k / (float) (DockLanes::kHistoryDepth - 1);
            g.setColour (colour.withAlpha (fade * fade * 0.55f + 0.08f));
            g.strokePath (curve, juce::PathStrokeType (kOldRidgeWidth));
            continue;
        }

        // The wide, faint stroke goes down first, so that the thin line drawn later lies on top of
        // it.
        g.setColour (colour.withAlpha (lit ? kGlowAlphaLit : kGlowAlpha));
        g.strokePath (curve, juce::PathStrokeType (kGlowWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour.withAlpha (kNewestAreaAlpha));
        g.fillPath (area);

        if (index == 0)
        {
            paintSumRuns (g, values, bounds, baseline);
        }
        else
        {
            g.setColour (colour.withAlpha (1.0f));
            g.strokePath (curve, juce::PathStrokeType (kNewestWidth));
        }
    }
}

// The newest sum curve in pieces: where one track dominates, in that track's colour.
void LinkDock::paintSumRuns (juce::Graphics& g, const std::vector<float>& values, juce::Rectangle<float> bounds,
                             float baseline) const
{
    const auto n = lanes.getColumnCount();
    const auto& dominance = lanes.getDominance();
    const auto dominantAt = [&] (int column) {
        const auto lane = dominance.empty() ? -1 : dominance.front()[(size_t) column];
        // Anything that is not a track in the present list becomes -1, so strokeRun() never
        // indexes past the lanes and draws those stretches thin and grey.
        return lane >= 1 && lane < lanes.size() ? lane : -1;
    };

    const auto strokeRun = [&] (const juce::Path& run, int lane) {
        if (lane >= 1)
        {
            g.setColour (lanes[lane].colour.withAlpha (kDominatedAlpha));
            g.strokePath (run, juce::PathStrokeType (kNewestWidth));
        }
        else
        {
            g.setColour (Palette::textDim.withAlpha (kUndominatedAlpha));
            g.strokePath (run, juce::PathStrokeType (1.0f));
        }
    };

    juce::Path run;
    auto runLane = dominantAt (0);
    run.startNewSubPath (ridgePoint (bounds, baseline, 0, values[0]));

    for (int i = 2; i < n; i += 2)
    {
        const auto point = ridgePoint (bounds, baseline, i, values[(size_t) i]);
        run.lineTo (point);

        // A run ends where the next begins, so that the pieces join up.
        if (const auto lane = dominantAt (i); lane != runLane)
        {
            strokeRun (run, runLane);
            run.clear();
            run.startNewSubPath (point);
            runLane = lane;
        }
    }

    // The loop strokes a run only when the lane changes, so the last one is still waiting here.
    // With a single dominant track it is the whole curve.
    strokeRun (run, runLane);
}

void LinkDock::paintLaneLabels (juce::Graphics& g, int index, juce::Rectangle<float> bounds, bool lit) const
{
    const auto& lane = lanes[index];
    const bool sum = index == 0;
    const auto y = bounds.getY();
    const auto lh = bounds.getHeight();

    if (! sum)
    {
        g.setColour (lane.colour);
        g.fillEllipse (DockLayout::kLabelColumnX, y + lh / 2.0f - kDotSize / 2.0f, kDotSize, kDotSize);
    }

    const auto name = lane.name.toUpperCase();
    const auto box = sum ? kSumNameBox : kTrackNameBox;
    const auto left = sum ? kSumNameLeft : kTrackNameLeft;
    // Centres the box between its left edge and the end of the name column. With the present sizes
    // it moves nothing: 23 + (45 - 45) / 2 = 23 for a track and 14 + (54 - 54) / 2 = 14 for the
    // sum.
    const auto x = left + (juce::jmax (0.0f, kNameColumnRight - left) - box) / 2.0f;
    g.setFont (labelFont (nameFontSize (name, sum)));
    g.setColour (lane.colour.withAlpha (lit ? kNameAlphaLit : kNameAlpha));
    g.drawText (name, juce::Rectangle<float> (x, y + (lh - kNameBoxHeight) / 2.0f, box, kNameBoxHeight),
                juce::Justification::centredLeft, false);

    if (sum)
        return;

    const auto tagBox = kTagBox.withY (y + (lh - kTagBox.getHeight()) / 2.0f + kTagOffset);
    g.setFont (labelFont (kTagFontSize));

    if (lane.self)
    {
        g.setColour (lane.colour.withAlpha (kYouAlpha));
        g.drawText ("YOU", tagBox, juce::Justification::centredLeft, false);
    }
    else if (lane.slot >= 0 && lane.slot == view.makeRoomSourceSlot() && view.getParam ("mr_on") > 0.5f)
    {
        g.setColour (Palette::violet.withAlpha (kRoomAlpha));
        g.drawText ("ROOM", tagBox, juce::Justification::centredLeft, false);
    }
}

void LinkDock::paintScrollBar (juce::Graphics& g) const
{
    const auto longest = layout.maxScroll;
    // Nothing to scroll, so no bar; this also keeps the division by the scroll range below away
    // from zero.
    if (longest <= 0.0f)
        return;

    const auto& viewport = layout.viewport;
    const auto v = viewport.getHeight();
    // The thumb takes the visible share of the content: a viewport of 300 with 100 to scroll gives
    // 300 * 300 / 400 = 225. At a scroll of 50 it sits half of the remaining 75 down, at 37.5.
    const auto thumb = juce::jmax (kMinimumThumb, v * v / (longest + v));
    const auto x = viewport.getRight() + kScrollBarGap;

    g.setColour (Palette::track);
    g.fillRoundedRectangle (x, viewport.getY(), kScrollBarWidth, v, kScrollBarCorner);
    g.setColour (Palette::textDim.withAlpha (kThumbAlpha));
    g.fillRoundedRectangle (x, viewport.getY() + scroll / longest * (v - thumb), kScrollBarWidth, thumb,
                            kScrollBarCorner);
}

void LinkDock::paintFrequencyLabels (juce::Graphics& g) const
{
    const auto sumLane = getLaneBounds (0);
    const auto y = layout.usableHeight + kLabelRowOffset;
    g.setFont (makeFont (fonts().regular, kLabelFontHeight));
    g.setColour (Palette::textFaint);

    for (const auto hertz : kLabelFrequencies)
    {
        // Equal ratios take equal widths: 200 Hz is ln(10) / ln(1000) = one third of the way
        // across the lane. Half the box width is taken off to centre the text on that point.
        const auto x = sumLane.getX() + sumLane.getWidth() * std::log ((float) hertz / kLowestLabelled) / std::log (kLabelledRatio)
                       - kLabelBoxWidth / 2.0f;
        g.drawText (frequencyLabel (hertz), juce::Rectangle<float> (x, y, kLabelBoxWidth, kLabelBoxHeight),
                    juce::Justification::centred, false);
    }
}
} // namespace kelto::ui
