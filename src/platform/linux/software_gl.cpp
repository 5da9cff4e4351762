/*
 * Decides whether OpenGL must run in software. It says yes when the override is set to anything
 * non-empty other than "0". Otherwise it says no if the process can read and write the NVIDIA
 * control node, or any card or renderD node under dri.
 */
#include "platform/linux/software_gl.h"

#include <unistd.h>

#include <string_view>
#include <system_error>

namespace tovrelin::platform::linux_gtk {

namespace {

bool openable(std::filesystem::path const& device)
{
    return ::access(device.c_str(), R_OK | W_OK) == 0;
}

}

bool gl_only_in_software(std::filesystem::path const& dev, char const* always_software)
{
    if (always_software && *always_software && std::string_view(always_software) != "0")
        return true;
    if (openable(dev / "nvidiactl"))
        return false;
    std::error_code error;
    // A missing or unreadable dri directory sets the error code and iterates nothing, so the
    // answer falls through to software.
    for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(dev / "dri", error)) {
        std::string const name = entry.path().filename().string();
        if ((name.starts_with("renderD") || name.starts_with("card")) && openable(entry.path()))
            return false;
    }
    return true;
}

}
