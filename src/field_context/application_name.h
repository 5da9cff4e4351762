#pragma once

#include "platform/application_catalog.h"
#include "platform/window_system.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrelin::field_context {

// The name of the program behind a window, never its title (which names a
// document and changes with it): the desktop entry that declares the
// window's class, or whose id is that class, or that starts the window's
// executable; else the class itself, its instance, the executable; else
// empty.
std::string application_name(std::vector<platform::DesktopEntry> const& entries, std::optional<platform::WindowClass> const& window_class,
    std::optional<std::string> const& executable);

}
