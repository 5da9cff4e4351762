#include "platform/user_folders.h"

#include <glib.h>

namespace tovrelin::platform {

std::filesystem::path user_download_folder(std::filesystem::path const& home)
{
    // GLib answers the home folder itself when the setting names none: files
    // are never dropped loose there.
    char const* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (named && *named) {
        std::filesystem::path folder(named);
        if (folder.is_absolute() && folder.lexically_normal() != home.lexically_normal() && folder.lexically_normal() != (home / "").lexically_normal())
            return folder;
    }
    return home / "Downloads";
}

}
