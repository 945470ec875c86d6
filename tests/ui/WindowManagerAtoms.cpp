// Linked into every test program that opens windows or menus on a bare virtual display.
#include <X11/Xlib.h>

#include <initializer_list>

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
