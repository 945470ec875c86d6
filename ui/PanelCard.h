#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelto::ui
{
/** The card of the band panel: how wide it is on each page (a band's card grows as its dynamics
    section unfolds), its outline (a pill on the no-band page), which is also where the panel takes
    clicks, its glass tinted with the page's colour, and the hints on the no-band pill. A value the
    panel makes from its state wherever it needs one. */
class PanelCard
{
public:
    enum class Page
    {
        noBand,
        band,
        makeRoom
    };

    PanelCard (int panelWidth, int panelHeight, Page shownPage, float unfoldAmount) noexcept
        : w ((float) panelWidth), h ((float) panelHeight), page (shownPage), unfold (unfoldAmount)
    {
    }

    /** In panel coordinates. */
    juce::Rectangle<float> getBounds() const noexcept;
    juce::Path getShape() const;

    /** The tint over the whole panel, the card's glass and its outline; both tints are brightest
        at the main dial, or on the no-band page where it would be. */
    void paint (juce::Graphics&, juce::Colour pageColour, juce::Point<float> mainDialCentre) const;

    void paintHints (juce::Graphics&) const;

private:
    juce::Point<float> glowCentre (juce::Point<float> mainDialCentre) const;

    float w, h;
    Page page;
    float unfold;
};
} // namespace kelto::ui
