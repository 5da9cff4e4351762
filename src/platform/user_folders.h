#pragma once

#include <filesystem>

namespace tovrelin::platform {

// The folder the desktop names for downloads (its user-dirs setting, such as
// ~/Téléchargements on a French desktop); `home`/Downloads when it names none.
std::filesystem::path user_download_folder(std::filesystem::path const& home);

}
