#pragma once

#include "../ScopedEnvironment.h"
#include "EditorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace zarvo::test
{
/** One line of a popup menu: a separator, a section header or an item. */
struct MenuLine
{
    std::string text; // "---" for a separator
    int id = 0;
    bool enabled = true, ticked = false, header = false, hasSubMenu = false;

    bool operator== (const MenuLine& other) const;
};

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu);

/** The sub-menu under an item's text, or null. */
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text);

/** A home folder of the test's own, with its documents folder named by the desktop's user-dirs
    file rather than the default: HOME and XDG_CONFIG_HOME point into it for the fixture's life,
    and it is removed at the end. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome() { home.deleteRecursively(); }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    juce::File folder() const { return home; }
    juce::File documents() const { return home.getChildFile ("My Documents"); }
    juce::File presets() const { return documents().getChildFile ("Zarvo/EQ/Presets"); }

private:
    juce::File home;
    ScopedEnvironment homeVariable, configVariable;
};
} // namespace zarvo::test
