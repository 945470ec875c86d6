#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** Lays pieces out left to right: each takes what is left up to its size, and a piece that gets
    less keeps its size, centred on what it got. The band panel lays out each of its pages along
    one, starting at the card's inside. */
class CardRow
{
public:
    /** The card's inner area: its left edge and top after the padding, and the free width and height. */
    struct Inside
    {
        explicit Inside (juce::Rectangle<int> card);

        int x0, y0, a, c;
    };

    CardRow (int startX, int width) : x (startX), left (juce::jmax (0, width)) {}

    /** The x of a piece of the given width, after which the row moves on past it. */
    int place (int wanted);

    void skip (int gap) { place (gap); }

    /** Dial A and dial B side by side, 2 px apart, both at the same height and y. */
    void placeDialPair (juce::Component& first, juce::Component& second, int width, int height, int y);

    int position() const noexcept { return x; }
    int remaining() const noexcept { return left; }

private:
    int x, left;
};
} // namespace kelto::ui
