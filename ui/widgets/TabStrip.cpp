/*
 * Draws equally wide text tabs and turns the mouse's x position into a tab index. Painting and hit
 * testing both use tabWidth, so they agree at any size. A click goes through setSelected with
 * notification on, so clicking the selected tab again repaints but calls nothing.
 */
#include "TabStrip.h"

#include "FontSet.h"

#include <cmath>

namespace kelto::ui
{
TabStrip::TabStrip (const juce::StringArray& tabItems) : items (tabItems) {}

void TabStrip::setSelected (int index, bool notify)
{
    // With no items the upper limit is held at 0, so the selection is 0 rather than -1.
    const auto clamped = juce::jlimit (0, juce::jmax (0, items.size() - 1), index);
    const bool changed = clamped != selected;
    selected = clamped;
    repaint();

    if (notify && changed && onChange)
        onChange (selected);
}

float TabStrip::tabWidth() const noexcept
{
    return (float) getWidth() / (float) juce::jmax (1, items.size());
}

int TabStrip::tabAt (float x) const noexcept
{
    const auto width = tabWidth();

    // Before the strip has a size, the division below would be by zero.
    if (width <= 0.0f)
        return -1;

    // floor keeps x = -3 at -1; a plain cast would round it up to tab 0.
    const auto index = (int) std::floor (x / width);
    return index >= 0 && index < items.size() ? index : -1;
}

void TabStrip::paint (juce::Graphics& g)
{
    const auto tw = tabWidth();
    const auto h = (float) getHeight();
    const auto font = labelFont (fontSize);
    g.setFont (font);

    for (int i = 0; i < items.size(); ++i)
    {
        const auto x = (float) i * tw;

        if (i == selected)
            g.setColour (accentColour.brighter (0.3f));
        else if (i == hovered)
            g.setColour (Palette::text);
        else
            g.setColour (Palette::textFaint);

        g.drawText (items[i], juce::Rectangle<float> (x, 0.0f, tw, h - 4.0f), juce::Justification::centred, false);

        if (i == selected)
        {
            // Text width plus 4 px, but at least 3 px clear of each tab edge.
            const auto u = juce::jmin (font.getStringWidthFloat (items[i]) + 4.0f, tw - 6.0f);
            g.setColour (accentColour);
            g.fillRoundedRectangle (x + tw / 2.0f - u / 2.0f, h - 2.5f, u, 2.0f, 1.0f);
        }
    }
}

void TabStrip::mouseMove (const juce::MouseEvent& event)
{
    const auto index = tabAt (event.position.x);

    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void TabStrip::mouseExit (const juce::MouseEvent&)
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void TabStrip::mouseDown (const juce::MouseEvent& event)
{
    const auto index = tabAt (event.position.x);

    if (index >= 0)
        setSelected (index, true);
}
} // namespace kelto::ui
