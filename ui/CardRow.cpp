/*
 * Hands out horizontal space by moving x right and shrinking left by the same amount, so their sum
 * stays at the row's end.
 */
#include "CardRow.h"

namespace kelto::ui
{
CardRow::Inside::Inside (juce::Rectangle<int> card)
    : x0 (card.getX() + 26), y0 (card.getY() + 10), a (juce::jmax (0, card.getWidth() - 52)),
      c (juce::jmax (0, card.getHeight() - 20))
{
}

int CardRow::place (int wanted)
{
    const auto got = juce::jmin (left, wanted);
    // With 30 left and 50 wanted, the piece starts 10 px before x.
    const auto at = x + (got - wanted) / 2; // toward zero, as C++ divides
    x += got;
    left -= got;
    return at;
}

void CardRow::placeDialPair (juce::Component& first, juce::Component& second, int width, int height, int y)
{
    first.setBounds (place (width), y, width, height);
    skip (2);
    second.setBounds (place (width), y, width, height);
}
} // namespace kelto::ui
