/*
 * Builds the Linux Desktop by filling each of its facility slots from the matching X11, AT-SPI or
 * XDG factory, and shares it through a shared_ptr.
 */
#include "platform/linux/linux_desktop.h"

#include "platform/linux/atspi_field_access.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_typed_input.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xdg_application_catalog.h"

namespace tovrelin::platform::linux_desktop {

std::shared_ptr<Desktop> make_desktop()
{
    auto desktop = std::make_shared<Desktop>();
    desktop->windows = linux_x11::make_window_system();
    desktop->fields = linux_atspi::make_field_access();
    desktop->keyboard = linux_x11::make_typed_input();
    desktop->clipboard = linux_x11::make_clipboard();
    desktop->applications = linux_xdg::make_application_catalog();
    return desktop;
}

}
