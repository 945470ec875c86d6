/*
 * Edits one band, or the Make Room settings, through child widgets bound to parameters of the EQ
 * on screen. setBand picks the page, rebindAll ties the widgets to that band, and
 * refreshDependents derives the unfold target from the shape and switches before laying out again.
 * User edits go from a widget callback to a parameter and then out through the notify callbacks,
 * while changes made elsewhere come back through the polled attachments and the timer tick. The
 * updating flag separates the two directions: while it is set, widget handlers do not report an
 * edit. Most methods branch on makeRoomPage and band, so both must be set before anything is
 * rebound or laid out.
 */
#include "BandPanel.h"

#include "BandReadout.h"
#include "BandShape.h"
#include "CardRow.h"
#include "plugin/ParameterLayout.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
// About 30 ticks a second, which also fixes the speed of the unfold, since animateUnfold moves by
// a share of the remaining distance per tick and not by elapsed time.
constexpr int kTimerMs = 33;

// Unfolding the dynamics section.
constexpr float kUnfoldRate = 0.28f;
// The three thresholds above 0 must stay in this order of size: below kUnfoldSettled nothing
// moves, kUnfoldSnap ends the approach, and kSectionShown makes the widgets visible.
constexpr float kUnfoldSettled = 0.001f;
constexpr float kUnfoldSnap = 0.005f;
constexpr float kSectionShown = 0.02f;
// Fade-in begins here and ends at 1. At unfold 0.28 the section's widgets are visible but have
// alpha 0; at 0.65 they have (0.65 - 0.3) / 0.7 = 0.5.
constexpr float kSectionFadeStart = 0.3f;

// The callbacks are public members that an owner may leave unset, and calling an empty
// std::function throws.
void notify (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// The slot owns the attachment and the returned pointer merely borrows it, so it is valid until
// the slot is reset. Without a parameter the slot is left as it was, which is empty here because
// rebindAll resets the slots first.
PolledAttachment* makeAttachment (std::unique_ptr<PolledAttachment>& slot, juce::RangedAudioParameter* parameter,
                                  std::function<void (float)> onValue)
{
    if (parameter == nullptr)
        return nullptr;

    slot = std::make_unique<PolledAttachment> (*parameter, std::move (onValue));
    return slot.get();
}
} // namespace

// The Make Room page is handed references to the main dial, the scope and both small dials, so one
// set of widgets serves both kinds of page. The timer starts last, once the widgets are added and
// connected.
BandPanel::BandPanel (view::EqView& eqView)
    : view (eqView),
      placementTabs ({ "ST", "L", "R", "M", "S" }),
      dynamicsButton (IconButton::Icon::envelope,
                      "Dynamics: unfold the envelope and let this band move with the signal (D)", true),
      makeRoom (eqView, mainDial, scope, dialA, dialB),
      thresholdTabs ({ "AUTO", "MANUAL" }),
      detectorTabs ({ "INT", "EXT" }),
      onButton (IconButton::Icon::power, "Band on / off", true),
      soloButton (IconButton::Icon::headphones, "Solo: listen to what this band affects (S)", true),
      removeButton (IconButton::Icon::cross, "Remove band (Delete)", false)
{
    placementTabs.fontSize = 9.0f;
    mainDial.setTooltip ("Drag a ring up or down. Shift = fine. Scroll works too. Double-click a ring to reset it.");

    for (auto* dial : { &dialA, &dialB })
    {
        dial->ringThickness = 11.0f;
        dial->ringGap = 4.0f;
        dial->legendWidth = 64.0f;
    }

    thresholdTabs.fontSize = 8.5f;
    detectorTabs.fontSize = 8.5f;

    addWidgets();
    rebindMakeRoomButton();
    connectWidgets();
    startTimer (kTimerMs);
}

// The attachments' callbacks capture this and touch the tabs and buttons, so they are released
// while those still exist.
BandPanel::~BandPanel()
{
    stopTimer();
    for (auto& attachment : bandAttachments)
        attachment.reset();
}

// addChildComponent leaves the widgets hidden; the page methods and layOutBandPage decide later
// which of them show.
void BandPanel::addWidgets()
{
    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &shapePicker, &placementTabs, &mainDial, &dynamicsButton, &scope, &dialA, &dialB,
             &makeRoom.getActiveButton(), &makeRoom.getSourceChooser(), &thresholdTabs, &detectorTabs, &onButton,
             &soloButton, &removeButton })
        addChildComponent (widget);
}

void BandPanel::connectWidgets()
{
    // The shape decides whether the third ring is Slope or Gain, so the rings are bound again
    // before anything else follows. While updating is set the rings and curves still follow, but
    // no undo step is recorded.
    shapePicker.onChange = [this] {
        if (band < 0)
            return;
        bindMainRings();
        refreshDependents();
        notify (onCurveChanged);
        if (! updating)
            notify (onEditEnd);
    };

    placementTabs.onChange = [this] (int index) {
        if (band < 0 || updating)
            return;
        setBandParameter (channelAttachment, (float) index);
        notify (onCurveChanged);
        notify (onEditEnd);
    };

    // The tab order is the reverse of the parameter: AUTO is tab 0 and writes 1, MANUAL is tab 1
    // and writes 0. No curve change is reported, because the threshold mode is not among the
    // values the curves are made from.
    thresholdTabs.onChange = [this] (int index) {
        if (band < 0 || updating)
            return;
        setBandParameter (autoAttachment, index == 0 ? 1.0f : 0.0f);
        refreshDependents();
        notify (onEditEnd);
    };

    detectorTabs.onChange = [this] (int index) {
        if (band < 0 || updating)
            return;
        setBandParameter (sidechainAttachment, (float) index);
        notify (onEditEnd);
    };

    dynamicsButton.onClick = [this] {
        if (band < 0)
            return;
        setBandParameter (dynAttachment, dynamicsButton.getToggleState() ? 1.0f : 0.0f);
        refreshDependents();
        notify (onCurveChanged);
        notify (onEditEnd);
    };

    onButton.onClick = [this] {
        if (band < 0)
            return;
        setBandParameter (onAttachment, onButton.getToggleState() ? 1.0f : 0.0f);
        notify (onCurveChanged);
        notify (onEditEnd);
    };

    // Solo is a listening aid, not part of the EQ: it records no undo step.
    soloButton.onClick = [this] {
        if (band >= 0)
            view.setSolo (band, soloButton.getToggleState());
    };

    // The band is removed first, since setBand (-1) overwrites the index. Listeners are told last,
    // when the panel no longer refers to the removed band.
    removeButton.onClick = [this] {
        if (band < 0)
            return;
        view.removeBand (band);
        setBand (-1);
        notify (onBandsChanged);
    };

    for (auto* dial : { &mainDial, &dialA, &dialB })
        connectDial (*dial);

    makeRoom.onEditEnd = [this] { notify (onEditEnd); };
}

// Neither callback looks at band, because the dials are shared with the Make Room page, where band
// is -1.
void BandPanel::connectDial (RingDial& dial)
{
    dial.onEdit = [this] { notify (onEditEnd); };
    dial.onValueChange = [this] { notify (onCurveChanged); };
}

//==============================================================================
juce::RangedAudioParameter* BandPanel::parameter (const juce::String& id) const
{
    return view.getParameterTree().getParameter (id);
}

juce::RangedAudioParameter* BandPanel::bandParameter (const char* suffix) const
{
    return band >= 0 ? parameter (bandParameterId (band, suffix)) : nullptr;
}

// Needs a valid band, so callers check band first. The float value is rounded and clamped to 0..7,
// which keeps the result a usable shape index.
int BandPanel::bandType() const
{
    return juce::jlimit (0, 7, juce::roundToInt (view.getParam (bandParameterId (band, "type"))));
}

juce::Colour BandPanel::bandColour() const noexcept
{
    return band >= 0 ? Palette::bandColour (band) : Palette::accent;
}

PolledAttachment* BandPanel::bandAttachment (BandAttachment which) const noexcept
{
    return bandAttachments[(size_t) which].get();
}

// Does nothing when the slot is empty, as it is without a band. The value is written as one whole
// gesture, which suits clicks that have no drag.
void BandPanel::setBandParameter (BandAttachment which, float plainValue)
{
    if (auto* attachment = bandAttachment (which))
        attachment->setValueAsCompleteGesture (plainValue);
}

//==============================================================================
void BandPanel::setBand (int page)
{
    // Set before either page is built, because refreshDependents, layOut and currentCard all
    // branch on it.
    makeRoomPage = page == kMakeRoomPage;

    if (makeRoomPage)
        showMakeRoomPage();
    else
        showBandPage (page);

    repaint();
}

void BandPanel::showMakeRoomPage()
{
    // With band at -1, rebindAll drops the band's attachments and empties the dials. This has to
    // come before makeRoom.show(), as clearing the shared dials afterwards would take away that
    // page's rings.
    band = -1;
    rebindAll();

    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &shapePicker, &placementTabs, &dynamicsButton, &onButton, &soloButton, &removeButton, &thresholdTabs,
             &detectorTabs })
        widget->setVisible (false);

    makeRoom.show();
    // The Make Room page opens at full width; its tick never runs animateUnfold.
    unfold = unfoldTarget = 1.0f;
    layOut();
}

void BandPanel::showBandPage (int page)
{
    makeRoom.hide();

    if (! view.isBandUsed (page))
        page = -1;

    // Kept for the jump test below. The Make Room page and rebuildPage both leave band at -1, so
    // arriving from either also jumps, while going from band 3 to band 5 animates.
    const auto previous = band;
    band = page;

    {
        // Binding pushes parameter values into the widgets. The flag keeps their handlers from
        // treating that as a user's edit, and it is cleared before refreshDependents runs below.
        const juce::ScopedValueSetter<bool> quiet (updating, true);
        rebindAll();
        setBandWidgetsVisible (band >= 0);

        if (band >= 0)
        {
            colourBandWidgets();
            soloButton.setToggleState (view.isSolo (band), juce::dontSendNotification);
        }
    }

    refreshDependents();

    // Entering or leaving the empty page jumps: only the band page animates its unfold.
    if (previous == -1 || band == -1)
    {
        unfold = unfoldTarget;
        layOut();
    }
}

// The dynamics widgets are absent from this list because layOutBandPage shows or hides them
// according to the unfold.
void BandPanel::setBandWidgetsVisible (bool visible)
{
    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &shapePicker, &placementTabs, &mainDial, &dynamicsButton, &onButton, &soloButton, &removeButton })
        widget->setVisible (visible);
}

// The dials get their colour in rebindAll and bindMainRings instead. The scope is reset here since
// it is about to be fed another band's values.
void BandPanel::colourBandWidgets()
{
    const auto c = bandColour();
    shapePicker.accentColour = c;
    placementTabs.accentColour = c;
    thresholdTabs.accentColour = c;
    detectorTabs.accentColour = c;
    dynamicsButton.accentColour = c;
    onButton.accentColour = c;
    scope.accentColour = c;
    scope.reset();
    soloButton.accentColour = Palette::accent;
    removeButton.accentColour = Palette::red;

    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &shapePicker, &placementTabs, &thresholdTabs, &detectorTabs, &dynamicsButton, &onButton, &soloButton,
             &removeButton })
        widget->repaint();
}

// The page is noted before band is cleared. Clearing it makes showBandPage see no previous band,
// so the new EQ's state appears at once without animating from the old one. A band the new EQ does
// not use ends up as the empty page.
void BandPanel::rebuildPage()
{
    const auto page = makeRoomPage ? kMakeRoomPage : band;
    band = -1;
    setBand (page);
}

// The attachments go first, because refreshDependents reads the toggle and tab states they set.
// Solo has no attachment and is read from the view.
void BandPanel::refreshToggles()
{
    for (auto& attachment : bandAttachments)
        if (attachment != nullptr)
            attachment->update();

    if (band >= 0)
        soloButton.setToggleState (view.isSolo (band), juce::dontSendNotification);

    refreshDependents();
}

//==============================================================================
void BandPanel::rebindAll()
{
    // The old attachments must go before the widgets are bound again, or they would keep feeding
    // the previous band's values into them. Without a band the slots stay empty.
    for (auto& attachment : bandAttachments)
        attachment.reset();

    if (band < 0)
    {
        shapePicker.setParameter (nullptr);
        for (auto* dial : { &mainDial, &dialA, &dialB })
            dial->setRings ({});
        return;
    }

    const auto c = bandColour();
    shapePicker.setParameter (bandParameter ("type"));
    bindMainRings();

    const bool manualThreshold = view.getParam (bandParameterId (band, "dynauto")) <= 0.5f;
    // Thresh must stay ring 1, since refreshDependents enables and disables it by that index.
    dialA.setRings ({ { "Range", bandParameter ("dynrange"), true, 0, c, true },
                      { "Thresh", bandParameter ("dynthr"), false, 0, Palette::lighter (c), manualThreshold } });
    dialB.setRings ({ { "Attack", bandParameter ("dynatk"), false, 0, c, true },
                      { "Release", bandParameter ("dynrel"), false, 0, Palette::lighter (c), true } });
    dialA.accentColour = c;
    dialB.accentColour = c;

    // Comes after the dials are filled: the initial updates call refreshDependents, which needs
    // dial A's two rings.
    makeBandAttachments();
}

// All slots are filled before the first value is sent. The dynamics and threshold callbacks close
// their quiet scope before calling refreshDependents; if updating was already set by showBandPage,
// the inner setter restores it to true, not false.
void BandPanel::makeBandAttachments()
{
    auto& slots = bandAttachments;

    // Each follows its parameter into its widget without notifying, so no edit is echoed back.
    PolledAttachment* made[bandAttachmentCount] = {
        makeAttachment (slots[dynAttachment], bandParameter ("dyn"),
                        [this] (float value) {
                            {
                                const juce::ScopedValueSetter<bool> quiet (updating, true);
                                dynamicsButton.setToggleState (value > 0.5f, juce::dontSendNotification);
                            }
                            refreshDependents();
                        }),
        makeAttachment (slots[onAttachment], bandParameter ("on"),
                        [this] (float value) {
                            const juce::ScopedValueSetter<bool> quiet (updating, true);
                            onButton.setToggleState (value > 0.5f, juce::dontSendNotification);
                        }),
        makeAttachment (slots[autoAttachment], bandParameter ("dynauto"),
                        [this] (float value) {
                            {
                                const juce::ScopedValueSetter<bool> quiet (updating, true);
                                thresholdTabs.setSelected (value > 0.5f ? 0 : 1, false);
                            }
                            thresholdTabs.repaint();
                            refreshDependents();
                        }),
        makeAttachment (slots[sidechainAttachment], bandParameter ("dynsc"),
                        [this] (float value) {
                            const juce::ScopedValueSetter<bool> quiet (updating, true);
                            detectorTabs.setSelected (juce::roundToInt (value), false);
                        }),
        makeAttachment (slots[channelAttachment], bandParameter ("chan"),
                        [this] (float value) {
                            const juce::ScopedValueSetter<bool> quiet (updating, true);
                            placementTabs.setSelected (juce::roundToInt (value), false);
                        }),
    };

    for (auto* attachment : made)
        if (attachment != nullptr)
            attachment->sendInitialUpdate();
}

// Cuts get Slope as third ring. Other shapes get Gain, which stays in place but disabled when the
// shape has no gain. Recording shownType stops the next tick from binding the same shape again.
void BandPanel::bindMainRings()
{
    if (band < 0)
        return;

    const auto c = bandColour();
    const auto type = bandType();
    const auto white = Palette::white.withAlpha ((juce::uint8) 0xd9);
    std::vector<RingDial::RingSpec> rings { { "Freq", bandParameter ("freq"), false, 0, c, true },
                                            { "Q", bandParameter ("q"), false, 0, Palette::lighter (c), true } };

    if (BandShape::isCut (type))
        rings.push_back ({ "Slope", bandParameter ("slope"), false, 8, white, true });
    else
        rings.push_back ({ "Gain", bandParameter ("gain"), true, 0, white, BandShape::hasGain (type) });

    mainDial.setRings (std::move (rings));
    mainDial.accentColour = c;
    mainDial.repaint();
    shownType = type;
}

void BandPanel::refreshDependents()
{
    // The Make Room page has none of the band's switches, and its dial A holds Low and High.
    if (! makeRoomPage)
    {
        // A shape without gain folds the section even if the band's dynamics switch is on. The
        // switch itself is not changed, so returning to a shape with gain unfolds it again.
        const bool dynamicsPossible = band >= 0 && BandShape::hasGain (bandType());
        dynamicsButton.setEnabled (dynamicsPossible);
        unfoldTarget = dynamicsPossible && dynamicsButton.getToggleState() ? 1.0f : 0.0f;

        if (band >= 0 && dialA.getNumRings() >= 2)
        {
            dialA.setRingEnabled (1, thresholdTabs.getSelected() == 1);
            dialA.repaint();
        }
    }

    layOut();
    repaint();
}

//==============================================================================
PanelCard BandPanel::currentCard() const noexcept
{
    using Page = PanelCard::Page;
    const auto page = makeRoomPage ? Page::makeRoom : (band < 0 ? Page::noBand : Page::band);
    return { getWidth(), getHeight(), page, unfold };
}

juce::Rectangle<float> BandPanel::cardBounds() const noexcept
{
    return currentCard().getBounds();
}

juce::Path BandPanel::cardShape() const
{
    return currentCard().getShape();
}

bool BandPanel::hitTest (int x, int y)
{
    return cardShape().contains ((float) x, (float) y, 1.0f);
}

void BandPanel::resized()
{
    layOut();
}

void BandPanel::layOut()
{
    const auto card = cardBounds().toNearestInt();

    if (makeRoomPage)
        makeRoom.layOut (card);
    else
        layOutBandPage (card);
}

void BandPanel::layOutBandPage (juce::Rectangle<int> card)
{
    const auto [x0, y0, a, c] = CardRow::Inside (card);
    CardRow row (x0, a);

    const auto mainSize = juce::jmin (a, c);
    mainDial.legendWidth = 0.0f;
    mainDial.setBounds (x0, y0, mainSize, c);
    row.skip (mainSize);
    row.skip (10);

    const auto y1 = card.getY() + 22;
    const auto c2 = juce::jmax (0, c - 24);
    infoBounds = { row.place (74), y1, 74, c2 };
    row.skip (8);

    const auto column = row.place (112);
    // Centres the picker and tabs as one block of 66 + 10 + 20 = 96 pixels. With c2 at 120 the
    // offset is 12: the picker covers 12 to 78, the tabs 88 to 108, and 12 remain below.
    const auto offset = juce::jmin (c2, (c2 - 96) / 2);
    shapePicker.setBounds (column, y1 + offset, 112, juce::jmax (0, juce::jmin (c2 - offset, 66)));
    placementTabs.setBounds (column, shapePicker.getBottom() + 10, 112, 20);
    row.skip (12);

    const auto buttonX = row.place (36) + (36 - 28) / 2;
    // Four buttons of 28 pixels at a step of 34 take 3 * 34 + 28 = 130, which is centred here.
    // Changing the step or the size means changing 130 too.
    const auto buttonY = y1 + (c2 - 130) / 2;
    int i = 0;
    for (auto* button : { &dynamicsButton, &onButton, &soloButton, &removeButton })
        button->setBounds (buttonX, buttonY + 34 * i++, 28, 28);

    // The section is hidden and not just transparent while folded, which also stops tickBandPage
    // from feeding the scope.
    const bool sectionShown = unfold > kSectionShown && band >= 0;

    for (juce::Component* widget :
         std::initializer_list<juce::Component*> { &scope, &dialA, &dialB, &thresholdTabs, &detectorTabs })
    {
        widget->setVisible (sectionShown);
        widget->setAlpha (juce::jlimit (0.0f, 1.0f, (unfold - kSectionFadeStart) / (1.0f - kSectionFadeStart)));
    }

    if (sectionShown)
        layOutDynamicsSection (row.position(), row.remaining(), card, c2);
}

void BandPanel::layOutDynamicsSection (int x, int width, juce::Rectangle<int> card, int c2)
{
    const auto cy = card.getY(), ch = card.getHeight();
    CardRow row (x, width);

    row.skip (16);
    scope.setBounds (row.place (136), cy + (ch - 100) / 2, 136, 100);
    row.skip (8);

    const auto size = juce::jmin (c2, 124);
    row.placeDialPair (dialA, dialB, size + 58, size, cy + (ch - size) / 2);
    row.skip (6);

    // The two tab strips form a block of 36 + 24 = 60 pixels. In a card 140 high, they start 40
    // and 76 pixels below its top.
    const auto column = row.place (100);
    thresholdTabs.setBounds (column, cy + (ch - 60) / 2, 100, 24);
    detectorTabs.setBounds (column, thresholdTabs.getY() + 36, 100, 24);
}

//==============================================================================
void BandPanel::timerCallback()
{
    if (! makeRoomPage)
        tickBandPage();
    else if (makeRoom.tick())
        repaint();
}

void BandPanel::tickBandPage()
{
    if (animateUnfold())
    {
        layOut();
        repaint();
    }

    if (band < 0)
        return;

    // The band can be removed elsewhere, for instance by a key. setBand (-1) clears band, so the
    // tick must end here: the calls below need a valid one.
    if (! view.isBandUsed (band))
    {
        setBand (-1);
        return;
    }

    const auto solo = view.isSolo (band);
    if (soloButton.getToggleState() != solo)
        soloButton.setToggleState (solo, juce::dontSendNotification);

    // Catches shape changes that did not come from the picker, whose own handler has already
    // updated shownType.
    if (bandType() != shownType)
    {
        bindMainRings();
        refreshDependents();
    }

    if (scope.isVisible())
        scope.push (view.dynamicGainDb (band), view.dynamicOverDb (band),
                    view.getParam (bandParameterId (band, "dynrange")));
}

// Covers 28% of the remaining distance per tick and returns true if the unfold moved, including
// the final snap. From 0 to 1 it passes 0.28 and 0.48 and snaps on tick 17, after about 0.56 s. A
// target changed midway is simply approached from the present value.
bool BandPanel::animateUnfold()
{
    if (std::abs (unfoldTarget - unfold) <= kUnfoldSettled)
        return false;

    unfold += (unfoldTarget - unfold) * kUnfoldRate;

    if (std::abs (unfoldTarget - unfold) < kUnfoldSnap)
        unfold = unfoldTarget;

    return true;
}

//==============================================================================
void BandPanel::paint (juce::Graphics& g)
{
    const auto shownCard = currentCard();
    const auto card = shownCard.getBounds().toNearestInt();
    shownCard.paint (g, bandColour(), mainDial.getBounds().getCentre().toFloat());

    if (makeRoomPage)
        makeRoom.paintTexts (g, card);
    else if (band < 0)
        shownCard.paintHints (g);
    else
    {
        BandReadout::paint (g, infoBounds, band, bandType(), bandColour(),
                            [this] (const char* suffix) { return bandParameter (suffix); });
        // The same threshold at which the section's widgets start to fade in, so the title never
        // appears ahead of them.
        if (unfold > kSectionFadeStart)
            paintDynamicsTitle (g, card);
    }
}

// Takes its positions from the remove button and the scope, so it relies on layOut having run for
// the present unfold. Both colours scale with the unfold: at 0.5 the title has alpha 0.4.
void BandPanel::paintDynamicsTitle (juce::Graphics& g, juce::Rectangle<int> card) const
{
    const auto x = (int) ((float) removeButton.getRight() + 9.0f);
    g.setColour (Palette::hairline.withMultipliedAlpha (unfold));
    g.fillRect ((float) x, (float) (card.getY() + 26), 1.0f, (float) (card.getHeight() - 52));

    g.setColour (bandColour().withAlpha (0.8f * unfold));
    g.setFont (labelFont (7.5f));
    g.drawText ("DYNAMICS", scope.getX(), scope.getY() - 14, 80, 12, juce::Justification::centredLeft, false);
}
} // namespace kelto::ui
