/*
 * Works out the card's rectangle from the panel size, page and unfold amount, and derives
 * everything else from it. getShape() rounds that rectangle, or insets it to a pill on the no-band
 * page, and paint() fills and strokes the result. The hints are centred on the same rectangle.
 * Nothing is cached, so each call follows directly from the constructor's values.
 */
#include "PanelCard.h"

#include "widgets/FontSet.h"
#include "widgets/Palette.h"

namespace kelto::ui
{
namespace
{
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

// Built from its character code, so it does not depend on the source file's encoding. It must stay
// above hintSeparator, because constants in one file are initialised in the order they are
// defined.
const juce::String middleDot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
const juce::String hintSeparator = "    " + middleDot + "    ";
} // namespace

// The wanted width gives way to the panel's width less 12 px, and neither side can go negative. In
// an 800 by 200 panel the no-band card is 700 wide at x 50 and 192 high. A band card half unfolded
// wants 500 + 305 = 805, gets 788 and sits at x 6.
juce::Rectangle<float> PanelCard::getBounds() const noexcept
{
    auto wanted = kFoldedCardWidth + kUnfoldedExtraWidth * unfold;

    if (page == Page::makeRoom)
        wanted = kMakeRoomCardWidth;
    else if (page == Page::noBand)
        wanted = kEmptyCardWidth;

    const auto width = juce::jmax (0.0f, juce::jmin (w - kCardSideMargin, wanted));
    return { (w - width) / 2.0f, 0.0f, width, juce::jmax (0.0f, h - kCardBottomMargin) };
}

juce::Path PanelCard::getShape() const
{
    const auto card = getBounds();
    juce::Path shape;

    // The pill keeps the card's width but loses 30 px above and below: a card 192 high gives a
    // pill 132 high. Under 60 px the height stops at 0.
    if (page == Page::noBand)
        shape.addRoundedRectangle (card.getX(), card.getY() + kPillInset, card.getWidth(),
                                   juce::jmax (card.getHeight() - 2.0f * kPillInset, 0.0f), kPillCorner);
    else
        shape.addRoundedRectangle (card, kCardCorner);

    return shape;
}

juce::Point<float> PanelCard::glowCentre (juce::Point<float> mainDialCentre) const
{
    if (page != Page::noBand)
        return mainDialCentre;

    // Where the main dial would be: a square of the card's height at its left.
    const auto card = getBounds();
    // For a card at x 50 and 192 high this is (146, 96). It uses the full card and not the inset
    // pill, which has the same vertical middle.
    return card.getPosition() + juce::Point<float> (card.getHeight() / 2.0f, card.getHeight() / 2.0f);
}

// Both gradients are radial: the second point only sets the radius, 420 px for the panel and 240
// px for the glass. The order matters, since the nearly opaque dark fill hides most of the first
// tint and the card needs a second one on top. The outline comes last so that no fill covers its
// inner half.
void PanelCard::paint (juce::Graphics& g, juce::Colour pageColour, juce::Point<float> mainDialCentre) const
{
    const auto shape = getShape();
    const auto centre = glowCentre (mainDialCentre);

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
}

void PanelCard::paintHints (juce::Graphics& g) const
{
    const auto card = getBounds().toNearestInt();
    // The middle of the card, from which the two lines are set 2 px apart. For a card 192 high at
    // y 0 it is 96, so the lines fill 80 to 96 and 98 to 114.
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
} // namespace kelto::ui
