/*
 * Turns popup menus into plain lines that a test can compare as a whole list, and gives tests a
 * home folder of their own. The folder and its settings are written before the environment
 * variables point to it.
 */
#include "BarTestSupport.h"

#include "EditorTestSupport.h"

namespace zarvo::test
{
bool MenuLine::operator== (const MenuLine& other) const
{
    return text == other.text && id == other.id && enabled == other.enabled && ticked == other.ticked
           && header == other.header && hasSubMenu == other.hasSubMenu;
}

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    // The iterator stays on this level; a sub-menu shows only as hasSubMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back ({ "---", 0, true, false, false, false });
        else
            lines.push_back ({ item.text.toStdString(), item.itemID, item.isEnabled, item.isTicked,
                               item.isSectionHeader, item.subMenu != nullptr });
    }
    return lines;
}

// The first match decides, and an item without a sub-menu also gives null. The menu keeps
// ownership of the result.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

namespace
{
juce::File newHomeFolder()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zarvo-home", "");
    const auto config = home.getChildFile (".config");
    config.createDirectory();
    config.getChildFile ("user-dirs.dirs")
        .replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n", false, false, "\n");
    return home;
}
} // namespace

// Members are initialised in declaration order: home comes first because both variables take their
// paths from it.
TemporaryHome::TemporaryHome()
    : home (newHomeFolder()),
      homeVariable ("HOME", home.getFullPathName().toStdString()),
      configVariable ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString())
{
}
} // namespace zarvo::test
