#include "HoverTooltips.h"

namespace kelto::ui
{
HoverTooltips::HoverTooltips (juce::Component& ownerToWatch, int delay) : owner (ownerToWatch), delayMs (delay)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    cancelPendingUpdate();
    owner.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    cancelPendingUpdate();
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&owner, delayMs);
}

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // JUCE names the component now under the pointer before the old one hears of the exit, so a move
    // from one child to another still finds the pointer over the editor.
    if (! owner.isMouseOver (true))
        triggerAsyncUpdate();
}

void HoverTooltips::handleAsyncUpdate()
{
    if (! owner.isMouseOver (true))
        window.reset();
}
} // namespace kelto::ui
