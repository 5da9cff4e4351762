#pragma once

#include "platform/login_items.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tovrelin::platform::xdg_autostart {

// The autostart entry's name: the application id, as the desktop knows it.
inline constexpr std::string_view entry_file_name = "ai.tovrelin.desktop.desktop";

// The entry's text, with `executable` quoted for its Exec key.
std::string entry_text(std::filesystem::path const& executable);

// Login items as an XDG autostart entry in `folder`, starting `executable`
// with no arguments. Enabled means the entry exists and is not Hidden=true.
std::unique_ptr<LoginItems> make_login_items(std::filesystem::path folder, std::filesystem::path executable);

// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) and this process's
// own executable; nullptr when neither the folder nor the executable is known.
std::unique_ptr<LoginItems> make_login_items_from_environment();

}
