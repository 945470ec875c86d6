#include "BarTestSupport.h"

#include "EditorTestSupport.h"

#include <X11/Xlib.h>

namespace
{
Display* defineWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return display;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}
} // namespace

namespace zarvo::test
{
// A bare virtual display (xvfb-run) has no window manager, so nothing has defined the atoms a
// window manager brings (WM_PROTOCOLS, WM_STATE, ...). JUCE looks them up once and uses some without
// checking, and X ends the process with BadAtom at the first dialog. They are defined here, before
// JUCE connects, on a connection kept open (and reachable) for the process's life: the server
// forgets its atoms when its last client leaves.
extern Display* const windowManagerAtomsConnection;
Display* const windowManagerAtomsConnection = defineWindowManagerAtoms();
} // namespace zarvo::test

namespace zarvo::test
{
void click (juce::Button& button)
{
    bool delivered = false;
    button.triggerClick();
    // Messages arrive in order: once this one has, so has the click.
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    runMessageLoopUntil ([&delivered] { return delivered; });
}

bool MenuLine::operator== (const MenuLine& other) const
{
    return text == other.text && id == other.id && enabled == other.enabled && ticked == other.ticked
           && header == other.header && hasSubMenu == other.hasSubMenu;
}

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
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

TemporaryHome::TemporaryHome()
    : home (newHomeFolder()),
      homeVariable ("HOME", home.getFullPathName().toStdString()),
      configVariable ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString())
{
}
} // namespace zarvo::test
