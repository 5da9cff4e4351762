#include "platform/global_hotkeys.h"
#include "platform/linux/x11_xinput.h"

#include <X11/XKBlib.h>

#include <memory>

namespace tovrelin::platform {

bool global_hotkeys_available()
{
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display)
        return false;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display.get(), &opcode, &event, &error, &major, &minor))
        return false;
    return linux_x11::xinput2_opcode(*display).has_value();
}

}
