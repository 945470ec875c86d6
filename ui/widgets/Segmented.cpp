/*
 * Builds a row of radio-grouped buttons that share the width equally. A click sets the toggle
 * state, then reaches buttonClicked, which records the index and reports it.
 */
#include "Segmented.h"

namespace kelto::ui
{
Segmented::Segmented (const juce::StringArray& items, int radioGroupId)
{
    for (int i = 0; i < items.size(); ++i)
    {
        auto button = std::make_unique<PillButton> (items[i], true);
        button->setRadioGroupId (radioGroupId, juce::dontSendNotification);
        button->onClick = [this, i] { buttonClicked (i); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    setSelected (0);
}

void Segmented::setSelected (int index)
{
    selected = juce::jlimit (0, juce::jmax (0, getNumItems() - 1), index);

    for (int i = 0; i < getNumItems(); ++i)
        buttons[(size_t) i]->setToggleState (i == selected, juce::dontSendNotification);
}

void Segmented::buttonClicked (int index)
{
    // A radio group also clicks the button it turns off; that one stops here.
    if (! buttons[(size_t) index]->getToggleState())
        return;

    selected = index;

    if (onChange)
        onChange (index);
}

void Segmented::resized()
{
    const auto n = getNumItems();

    if (n == 0)
        return;

    // n buttons have n - 1 gaps of 3 px: three in 200 px get 194 / 3 = 64 each, leaving 2 px
    // spare.
    const auto buttonWidth = (getWidth() - 3 * n + 3) / n;

    for (int i = 0; i < n; ++i)
        buttons[(size_t) i]->setBounds (i * (buttonWidth + 3), 0, buttonWidth, getHeight());
}
} // namespace kelto::ui
