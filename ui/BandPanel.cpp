#include "BandPanel.h"

#include "plugin/ParameterLayout.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kTimerMs = 33;
constexpr int kTicksPerSourceRefresh = 10;

// The card: its width per page, and how much of the panel it leaves free.
constexpr float kCardSideMargin = 12.0f;
constexpr float kCardBottomMargin = 8.0f;
constexpr float kMakeRoomCardWidth = 1090.0f;
constexpr float kEmptyCardWidth = 700.0f;
constexpr float kFoldedCardWidth = 500.0f;
constexpr float kUnfoldedExtraWidth = 610.0f;
constexpr float kCardCorner = 44.0f;
constexpr float kPillInset = 30.0f; // above and below the no-band pill
constexpr float kPillCorner = 30.0f;

// Unfolding the dynamics section.
constexpr float kUnfoldRate = 0.28f;
constexpr float kUnfoldSettled = 0.001f;
constexpr float kUnfoldSnap = 0.005f;
constexpr float kSectionShown = 0.02f;
constexpr float kSectionFadeStart = 0.3f;

constexpr float kLightening = 0.55f;
constexpr float kCutShownDb = -0.5f;

const juce::String middleDot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
const juce::String notInSession = "  " + middleDot + "  NOT IN SESSION";
const juce::String hintSeparator = "    " + middleDot + "    ";
const juce::String inSync = "IN SYNC";

enum SourceItem
{
    sidechainItem = 1,
    firstTrackItem = 100
};

void notify (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

bool hasGain (int type)
{
    return type == 0 || type == 1 || type == 2 || type == 7; // Bell, the shelves and Tilt
}

bool isCut (int type)
{
    return type == 3 || type == 4;
}

juce::Colour lighter (juce::Colour colour)
{
    return colour.brighter (kLightening);
}

/** Lays pieces out left to right: each takes what is left up to its size, and a piece that gets
    less keeps its size, centred on what it got. */
class Row
{
public:
    Row (int startX, int width) : x (startX), left (juce::jmax (0, width)) {}

    /** The x of a piece of the given width, after which the row moves on past it. */
    int place (int wanted)
    {
        const auto got = juce::jmin (left, wanted);
        const auto at = x + (got - wanted) / 2; // toward zero, as C++ divides
        x += got;
        left -= got;
        return at;
    }

    void skip (int gap)
    {
        place (gap);
    }

    int position() const noexcept { return x; }
    int remaining() const noexcept { return left; }

private:
    int x, left;
};

/** Dial A and dial B side by side, 2 px apart, both at the same height and y. */
void placeDialPair (Row& row, RingDial& first, RingDial& second, int width, int height, int y)
{
    first.setBounds (row.place (width), y, width, height);
    row.skip (2);
    second.setBounds (row.place (width), y, width, height);
}

/** The card's inner area: its left edge and top after the padding, and the free width and height. */
struct Inside
{
    explicit Inside (juce::Rectangle<int> card)
        : x0 (card.getX() + 26), y0 (card.getY() + 10), a (juce::jmax (0, card.getWidth() - 52)),
          c (juce::jmax (0, card.getHeight() - 20))
    {
    }

    int x0, y0, a, c;
};

juce::ParameterAttachment* makeAttachment (std::unique_ptr<juce::ParameterAttachment>& slot,
                                           juce::RangedAudioParameter* parameter, std::function<void (float)> onValue)
{
    if (parameter == nullptr)
        return nullptr;

    slot = std::make_unique<juce::ParameterAttachment> (*parameter, std::move (onValue));
    return slot.get();
}
} // namespace

BandPanel::BandPanel (view::EqView& eqView)
    : view (eqView),
      placementTabs ({ "ST", "L", "R", "M", "S" }),
      dynamicsButton (IconButton::Icon::envelope,
                      "Dynamics: unfold the envelope and let this band move with the signal (D)", true),
      activeButton ("ACTIVE", true),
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

    activeButton.accentColour = Palette::violet;
    activeButton.setTooltip ("Make Room on / off");
    sourceChooser.setTooltip ("Who to make room for: a track in the session (no routing needed), or whatever is "
                              "on the sidechain input");
    sourceChooser.setColour (juce::ComboBox::textColourId, Palette::text);
    sourceChooser.setColour (juce::ComboBox::arrowColourId, Palette::textDim);
    sourceChooser.setJustificationType (juce::Justification::centredLeft);
    thresholdTabs.fontSize = 8.5f;
    detectorTabs.fontSize = 8.5f;

    addWidgets();
    rebindMakeRoomButton();
    connectWidgets();
    startTimer (kTimerMs);
}

BandPanel::~BandPanel()
{
    stopTimer();
    for (auto& attachment : bandAttachments)
        attachment.reset();
    makeRoomAttachment.reset();
}

void BandPanel::addWidgets()
{
    for (juce::Component* widget :
         std::initializer_list<juce::Component*> { &shapePicker, &placementTabs, &mainDial, &dynamicsButton, &scope,
                                                   &dialA, &dialB, &activeButton, &sourceChooser, &thresholdTabs,
                                                   &detectorTabs, &onButton, &soloButton, &removeButton })
        addChildComponent (widget);
}

void BandPanel::connectWidgets()
{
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

    removeButton.onClick = [this] {
        if (band < 0)
            return;
        view.removeBand (band);
        setBand (-1);
        notify (onBandsChanged);
    };

    for (auto* dial : { &mainDial, &dialA, &dialB })
        connectDial (*dial);

    sourceChooser.onChange = [this] {
        if (updating)
            return;
        const auto id = sourceChooser.getSelectedId();
        if (id == 0)
            return;
        view.setMakeRoomSource (id == sidechainItem ? -1 : id - firstTrackItem);
        sourceListKey.clear();
        notify (onEditEnd);
    };
}

void BandPanel::connectDial (RingDial& dial)
{
    dial.onEdit = [this] { notify (onEditEnd); };
    dial.onValueChange = [this] { notify (onCurveChanged); };
}

void BandPanel::rebindMakeRoomButton()
{
    makeRoomAttachment.reset();

    if (auto* makeRoomOn = parameter ("mr_on"))
        makeRoomAttachment = std::make_unique<juce::ButtonParameterAttachment> (*makeRoomOn, activeButton);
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

int BandPanel::bandType() const
{
    return juce::jlimit (0, 7, juce::roundToInt (view.getParam (bandParameterId (band, "type"))));
}

juce::Colour BandPanel::bandColour() const noexcept
{
    return band >= 0 ? Palette::bandColour (band) : Palette::accent;
}

juce::ParameterAttachment* BandPanel::bandAttachment (BandAttachment which) const noexcept
{
    return bandAttachments[(size_t) which].get();
}

void BandPanel::setBandParameter (BandAttachment which, float plainValue)
{
    if (auto* attachment = bandAttachment (which))
        attachment->setValueAsCompleteGesture (plainValue);
}

//==============================================================================
void BandPanel::setBand (int page)
{
    makeRoomPage = page == kMakeRoomPage;

    if (makeRoomPage)
        showMakeRoomPage();
    else
        showBandPage (page);

    repaint();
}

void BandPanel::showMakeRoomPage()
{
    band = -1;
    rebindAll();

    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &shapePicker, &placementTabs, &dynamicsButton, &onButton, &soloButton, &removeButton, &thresholdTabs,
             &detectorTabs })
        widget->setVisible (false);

    bindMakeRoomRings();
    scope.accentColour = Palette::violet;
    scope.reset();

    for (juce::Component* widget :
         std::initializer_list<juce::Component*> { &mainDial, &scope, &dialA, &dialB, &activeButton, &sourceChooser })
    {
        widget->setAlpha (1.0f);
        widget->setVisible (true);
    }

    sourceListKey.clear();
    updateSourceChooser();
    unfold = unfoldTarget = 1.0f;
    layOut();
}

void BandPanel::showBandPage (int page)
{
    activeButton.setVisible (false);
    sourceChooser.setVisible (false);

    if (! view.isBandUsed (page))
        page = -1;

    const auto previous = band;
    band = page;

    {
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

void BandPanel::setBandWidgetsVisible (bool visible)
{
    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &shapePicker, &placementTabs, &mainDial, &dynamicsButton, &onButton, &soloButton, &removeButton })
        widget->setVisible (visible);
}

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

void BandPanel::rebuildPage()
{
    const auto page = makeRoomPage ? kMakeRoomPage : band;
    band = -1;
    setBand (page);
}

void BandPanel::refreshToggles()
{
    if (band >= 0)
        soloButton.setToggleState (view.isSolo (band), juce::dontSendNotification);

    refreshDependents();
}

//==============================================================================
void BandPanel::rebindAll()
{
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
    dialA.setRings ({ { "Range", bandParameter ("dynrange"), true, 0, c, true },
                      { "Thresh", bandParameter ("dynthr"), false, 0, lighter (c), manualThreshold } });
    dialB.setRings ({ { "Attack", bandParameter ("dynatk"), false, 0, c, true },
                      { "Release", bandParameter ("dynrel"), false, 0, lighter (c), true } });
    dialA.accentColour = c;
    dialB.accentColour = c;

    makeBandAttachments();
}

void BandPanel::makeBandAttachments()
{
    auto& slots = bandAttachments;

    // Each follows its parameter into its widget without notifying, so no edit is echoed back.
    juce::ParameterAttachment* made[bandAttachmentCount] = {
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

void BandPanel::bindMainRings()
{
    if (band < 0)
        return;

    const auto c = bandColour();
    const auto type = bandType();
    const auto white = Palette::white.withAlpha ((juce::uint8) 0xd9);
    std::vector<RingDial::RingSpec> rings { { "Freq", bandParameter ("freq"), false, 0, c, true },
                                            { "Q", bandParameter ("q"), false, 0, lighter (c), true } };

    if (isCut (type))
        rings.push_back ({ "Slope", bandParameter ("slope"), false, 8, white, true });
    else
        rings.push_back ({ "Gain", bandParameter ("gain"), true, 0, white, hasGain (type) });

    mainDial.setRings (std::move (rings));
    mainDial.accentColour = c;
    mainDial.repaint();
    shownType = type;
}

void BandPanel::bindMakeRoomRings()
{
    const auto violet = Palette::violet;
    const auto violetLight = lighter (violet);

    mainDial.setRings ({ { "Room", parameter ("mr_depth"), false, 0, violet, true },
                         { "Sense", parameter ("mr_sense"), true, 0, violetLight, true } });
    dialA.setRings ({ { "Low", parameter ("mr_lo"), false, 0, violet, true },
                      { "High", parameter ("mr_hi"), false, 0, violetLight, true } });
    dialB.setRings ({ { "Attack", parameter ("mr_attack"), false, 0, violet, true },
                      { "Release", parameter ("mr_release"), false, 0, violetLight, true } });

    for (auto* dial : { &mainDial, &dialA, &dialB })
    {
        dial->accentColour = violet;
        dial->repaint();
    }
}

void BandPanel::refreshDependents()
{
    // The Make Room page has none of the band's switches, and its dial A holds Low and High.
    if (! makeRoomPage)
    {
        const bool dynamicsPossible = band >= 0 && hasGain (bandType());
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
juce::Rectangle<float> BandPanel::cardBounds() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto wanted = kFoldedCardWidth + kUnfoldedExtraWidth * unfold;

    if (makeRoomPage)
        wanted = kMakeRoomCardWidth;
    else if (band < 0)
        wanted = kEmptyCardWidth;

    const auto width = juce::jmax (0.0f, juce::jmin (w - kCardSideMargin, wanted));
    return { (w - width) / 2.0f, 0.0f, width, juce::jmax (0.0f, h - kCardBottomMargin) };
}

juce::Path BandPanel::cardShape() const
{
    const auto card = cardBounds();
    juce::Path shape;

    if (! makeRoomPage && band < 0)
        shape.addRoundedRectangle (card.getX(), card.getY() + kPillInset, card.getWidth(),
                                   juce::jmax (card.getHeight() - 2.0f * kPillInset, 0.0f), kPillCorner);
    else
        shape.addRoundedRectangle (card, kCardCorner);

    return shape;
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
        layOutMakeRoomPage (card);
    else
        layOutBandPage (card);
}

void BandPanel::layOutMakeRoomPage (juce::Rectangle<int> card)
{
    const auto [x0, y0, a, c] = Inside (card);
    Row row (x0, a);

    const auto mainWidth = juce::jmin (a, c + 74);
    mainDial.legendWidth = 66.0f;
    mainDial.setBounds (x0, y0, mainWidth, c);
    row.skip (mainWidth);
    row.skip (16);

    scope.setBounds (row.place (150), y0 + (c - 110) / 2, 150, 110);
    row.skip (14);

    const auto size = juce::jmin (c, 132);
    placeDialPair (row, dialA, dialB, size + 62, size, y0 + (c - size) / 2);
    row.skip (10);

    const auto column = row.place (190);
    activeButton.setBounds (column, y0 + (c - 76) / 2, 80, 26);
    sourceChooser.setBounds (column, activeButton.getY() + 50, 190, 26);
}

void BandPanel::layOutBandPage (juce::Rectangle<int> card)
{
    const auto [x0, y0, a, c] = Inside (card);
    Row row (x0, a);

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
    const auto offset = juce::jmin (c2, (c2 - 96) / 2);
    shapePicker.setBounds (column, y1 + offset, 112, juce::jmax (0, juce::jmin (c2 - offset, 66)));
    placementTabs.setBounds (column, shapePicker.getBottom() + 10, 112, 20);
    row.skip (12);

    const auto buttonX = row.place (36) + (36 - 28) / 2;
    const auto buttonY = y1 + (c2 - 130) / 2;
    int i = 0;
    for (auto* button : { &dynamicsButton, &onButton, &soloButton, &removeButton })
        button->setBounds (buttonX, buttonY + 34 * i++, 28, 28);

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
    Row row (x, width);

    row.skip (16);
    scope.setBounds (row.place (136), cy + (ch - 100) / 2, 136, 100);
    row.skip (8);

    const auto size = juce::jmin (c2, 124);
    placeDialPair (row, dialA, dialB, size + 58, size, cy + (ch - size) / 2);
    row.skip (6);

    const auto column = row.place (100);
    thresholdTabs.setBounds (column, cy + (ch - 60) / 2, 100, 24);
    detectorTabs.setBounds (column, thresholdTabs.getY() + 36, 100, 24);
}

//==============================================================================
void BandPanel::timerCallback()
{
    if (makeRoomPage)
        tickMakeRoomPage();
    else
        tickBandPage();
}

void BandPanel::tickMakeRoomPage()
{
    const auto cut = view.makeRoomCutDb();
    scope.push (cut, cut < kCutShownDb ? 6.0f : -6.0f, -view.getParam ("mr_depth"));

    if (++tickCounter < kTicksPerSourceRefresh)
        return;

    tickCounter = 0;
    updateSourceChooser();

    const auto text = currentSyncStatusText();
    if (text != statusText)
    {
        statusText = text;
        repaint();
    }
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

    if (! view.isBandUsed (band))
    {
        setBand (-1);
        return;
    }

    const auto solo = view.isSolo (band);
    if (soloButton.getToggleState() != solo)
        soloButton.setToggleState (solo, juce::dontSendNotification);

    if (bandType() != shownType)
    {
        bindMainRings();
        refreshDependents();
    }

    if (scope.isVisible())
        scope.push (view.dynamicGainDb (band), view.dynamicOverDb (band),
                    view.getParam (bandParameterId (band, "dynrange")));
}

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
void BandPanel::updateSourceChooser()
{
    const auto tracks = view.otherSessionTracks();
    const auto sourceSlot = view.makeRoomSourceSlot();
    const auto sourceName = view.makeRoomSource();

    auto key = juce::String (sourceSlot) + "|" + sourceName + "|";
    for (const auto& track : tracks)
        key << track.slot << ":" << track.name << ";";

    // Refilling closes nothing but would lose the highlighted item of an open list: only on change.
    if (key == sourceListKey)
        return;

    sourceListKey = key;
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    sourceChooser.clear (juce::dontSendNotification);
    sourceChooser.addItem ("SIDECHAIN INPUT", sidechainItem);

    if (! tracks.empty())
        sourceChooser.addSeparator();

    for (const auto& track : tracks)
        if (const auto name = track.name.toUpperCase(); name.isNotEmpty())
            sourceChooser.addItem (name, track.slot + firstTrackItem);

    if (sourceSlot < 0 && sourceName.isNotEmpty())
        sourceChooser.setText (sourceName.toUpperCase() + notInSession, juce::dontSendNotification);
    else
        sourceChooser.setSelectedId (sourceSlot < 0 ? sidechainItem : sourceSlot + firstTrackItem,
                                     juce::dontSendNotification);
}

juce::String BandPanel::syncStatusText (bool makeRoomOn, const juce::String& sourceName, int sourceSlot,
                                        int alignmentStatus, float slackMs)
{
    if (! makeRoomOn || sourceName.isEmpty())
        return {};

    switch (alignmentStatus)
    {
        case 1:
        case 2:
            return inSync;
        case 3:
            return slackMs < 3.0f ? inSync : "LATE " + juce::String (juce::roundToInt (slackMs)) + " MS";
        default:
            return sourceSlot >= 0 ? "WAITING" : "";
    }
}

juce::String BandPanel::currentSyncStatusText() const
{
    return syncStatusText (view.getParam ("mr_on") > 0.5f, view.makeRoomSource(), view.makeRoomSourceSlot(),
                           view.sourceSyncStatus(), view.sourceSlackMs());
}

//==============================================================================
void BandPanel::paint (juce::Graphics& g)
{
    const auto pageColour = bandColour();
    const auto card = cardBounds().toNearestInt();
    const auto shape = cardShape();

    const auto centre = glowCentre();

    // The whole panel, the graph around the card included, takes a faint tint of the page.
    g.setGradientFill (juce::ColourGradient (pageColour.withAlpha ((juce::uint8) 0x17), centre,
                                             pageColour.withAlpha ((juce::uint8) 0), centre.translated (420.0f, 0.0f),
                                             true));
    g.fillAll();
    g.setColour (juce::Colour (0xf0101014));
    g.fillPath (shape);

    g.setGradientFill (juce::ColourGradient (pageColour.withAlpha ((juce::uint8) 0x21), centre,
                                             pageColour.withAlpha ((juce::uint8) 0), centre.translated (240.0f, 0.0f),
                                             true));
    g.fillPath (shape);

    g.setColour (Palette::hairline.withAlpha (Palette::alphaByte (Palette::hairline.getFloatAlpha() * 1.6f)));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    if (makeRoomPage)
        paintMakeRoomTexts (g, card);
    else if (band < 0)
        paintHints (g, card);
    else
    {
        paintBandInfo (g);
        if (unfold > kSectionFadeStart)
            paintDynamicsTitle (g, card);
    }
}

juce::Point<float> BandPanel::glowCentre() const
{
    if (band >= 0 || makeRoomPage)
        return mainDial.getBounds().getCentre().toFloat();

    // Where the main dial would be: a square of the card's height at its left.
    const auto card = cardBounds();
    return card.getPosition() + juce::Point<float> (card.getHeight() / 2.0f, card.getHeight() / 2.0f);
}

void BandPanel::paintHints (juce::Graphics& g, juce::Rectangle<int> card) const
{
    const auto middle = card.getY() + 10 + (card.getHeight() - 20) / 2;
    const juce::StringArray first { "DOUBLE-CLICK THE GRAPH TO ADD A BAND", "DRAG A NODE TO SHAPE IT",
                                    "CTRL-DRAG OR SCROLL FOR Q" };
    const juce::StringArray second { "HOLD SHIFT FOR FINE", "RIGHT-CLICK FOR OPTIONS",
                                     "PEAK HUNT: GRAB A SPECTRUM PEAK" };

    g.setFont (labelFont (9.5f));
    g.setColour (Palette::textFaint);
    g.drawText (first.joinIntoString (hintSeparator), card.getX() + 30, middle - 16, card.getWidth() - 60, 16,
                juce::Justification::centred, false);
    g.drawText (second.joinIntoString (hintSeparator), card.getX() + 30, middle + 2, card.getWidth() - 60, 16,
                juce::Justification::centred, false);
}

void BandPanel::paintBandInfo (juce::Graphics& g) const
{
    const auto c = bandColour();
    const auto ix = (float) infoBounds.getX(), iy = (float) infoBounds.getY(), iw = (float) infoBounds.getWidth();

    g.setColour (c);
    g.fillEllipse (ix + (juce::jmin (iw, 10.0f) - 7.0f) / 2.0f, iy + 1.5f, 7.0f, 7.0f);
    g.setColour (Palette::textDim);
    g.setFont (labelFont (8.5f));
    g.drawText ("BAND " + juce::String (band + 1), juce::Rectangle<float> (ix + 15.0f, iy - 2.0f, iw - 15.0f, 14.0f),
                juce::Justification::centredLeft, false);

    struct Entry
    {
        const char* label;
        const char* suffix;
        juce::Colour colour;
    };

    const auto type = bandType();
    const auto gainAlpha = hasGain (type) || isCut (type) ? 0.85f : 0.3f;
    const Entry entries[] = { { "FREQ", "freq", c },
                              { "Q", "q", lighter (c) },
                              isCut (type) ? Entry { "SLOPE", "slope", Palette::white.withAlpha (gainAlpha) }
                                           : Entry { "GAIN", "gain", Palette::white.withAlpha (gainAlpha) } };

    auto y = iy + 18.0f;
    for (const auto& entry : entries)
    {
        const auto* param = bandParameter (entry.suffix);
        g.setColour (entry.colour);
        g.fillEllipse (ix, y + 4.0f, 5.0f, 5.0f);
        g.setColour (Palette::textDim);
        g.setFont (labelFont (7.0f));
        g.drawText (entry.label, juce::Rectangle<float> (ix + 9.0f, y, 80.0f, 11.0f), juce::Justification::centredLeft,
                    false);
        g.setColour (Palette::text);
        g.setFont (makeFont (fonts().semiBold, 11.875f));
        g.drawText (param != nullptr ? param->getText (param->getValue(), 24) : juce::String(),
                    juce::Rectangle<float> (ix + 9.0f, y + 11.0f, 80.0f, 14.0f), juce::Justification::centredLeft,
                    false);
        y += 27.0f;
    }
}

void BandPanel::paintDynamicsTitle (juce::Graphics& g, juce::Rectangle<int> card) const
{
    const auto x = (int) ((float) removeButton.getRight() + 9.0f);
    g.setColour (Palette::hairline.withMultipliedAlpha (unfold));
    g.fillRect ((float) x, (float) (card.getY() + 26), 1.0f, (float) (card.getHeight() - 52));

    g.setColour (bandColour().withAlpha (0.8f * unfold));
    g.setFont (labelFont (7.5f));
    g.drawText ("DYNAMICS", scope.getX(), scope.getY() - 14, 80, 12, juce::Justification::centredLeft, false);
}

void BandPanel::paintMakeRoomTexts (juce::Graphics& g, juce::Rectangle<int> card) const
{
    g.setColour (Palette::violet.brighter (0.3f));
    g.setFont (labelFont (9.0f));
    g.drawText ("MAKE ROOM", card.getX() + 60, card.getY() + 12, 200, 14, juce::Justification::centredLeft, false);

    g.setColour (Palette::textFaint);
    g.setFont (makeFont (fonts().regular, 11.25f));
    g.drawText ("Cuts this track exactly where and when it masks the chosen one, in step with it, by up to ROOM. "
                "No vocal, no cut.",
                card.getX() + 60, card.getBottom() - 30, 700, 16, juce::Justification::centredLeft, false);

    g.setFont (labelFont (7.5f));
    g.drawText ("DUCKING", scope.getX(), scope.getY() - 14, 80, 12, juce::Justification::centredLeft, false);
    g.drawText ("MAKE ROOM FOR", sourceChooser.getX(), sourceChooser.getY() - 14, 120, 12,
                juce::Justification::centredLeft, false);

    if (statusText.isEmpty())
        return;

    g.setColour (statusText == inSync ? Palette::green.withAlpha (0.85f) : Palette::accentSoft);
    g.drawText (statusText, sourceChooser.getRight() - 90, sourceChooser.getY() - 14, 90, 12,
                juce::Justification::centredRight, false);
}
} // namespace kelto::ui
