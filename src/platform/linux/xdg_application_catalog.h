#pragma once

#include "platform/application_catalog.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::platform::linux_xdg {

// The [Desktop Entry] group of a .desktop file's text; nothing when it is no
// application or is hidden.
std::optional<DesktopEntry> parse_desktop_entry(std::string id, std::string_view text);

// The applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS (their
// defaults when unset), read again when one of them changed.
std::unique_ptr<ApplicationCatalog> make_application_catalog();

}
