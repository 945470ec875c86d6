#pragma once

#include "PillButton.h"

#include <functional>
#include <memory>
#include <vector>

namespace kelto::ui
{
/** A row of toggling pill buttons of which exactly one is selected, like radio buttons. */
class Segmented : public juce::Component
{
public:
    Segmented (const juce::StringArray& items, int radioGroupId);

    /** Selects an item without notification; the index is clamped to the items. */
    void setSelected (int index);
    int getSelected() const noexcept { return selected; }

    int getNumItems() const noexcept { return (int) buttons.size(); }
    PillButton& getButton (int index) { return *buttons[(size_t) index]; }

    /** Called by a click that leaves an item selected. */
    std::function<void (int)> onChange;

    void resized() override;

private:
    void buttonClicked (int index);

    std::vector<std::unique_ptr<PillButton>> buttons;
    int selected = 0;
};
} // namespace kelto::ui
