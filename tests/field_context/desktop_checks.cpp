/*
 * Tells whether an EWMH window manager is alive on the default X display. The root window's
 * _NET_SUPPORTING_WM_CHECK property names a window, and the manager counts as running only if that
 * window still answers XQueryTree and XGetWindowAttributes. Missing displays, properties or
 * windows give false instead of ending the process.
 */
#include "desktop_checks.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tovrelin::test {

bool window_manager_running()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // A dead manager's window gives BadWindow: answered here, not fatal.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    bool running = false;
    if (data && count == 1) {
        Window wm = *reinterpret_cast<Window*>(data);
        Window* children = nullptr;
        unsigned int n = 0;
        Window root = 0;
        Window parent = 0;
        XWindowAttributes attributes {};
        running = XQueryTree(display, wm, &root, &parent, &children, &n) && XGetWindowAttributes(display, wm, &attributes);
        if (children)
            XFree(children);
    }
    if (data)
        XFree(data);
    // XSync delivers any pending error to the silent handler before the previous handler is put
    // back.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return running;
}

}
