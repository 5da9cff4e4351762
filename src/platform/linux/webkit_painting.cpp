/*
 * Makes WebKit's Skia paint on the CPU when no DRM render node exists, unless the environment
 * already chooses. It edits the environment, so it runs before any thread starts.
 */
#include "platform/webview_painting.h"

#include <cstdlib>
#include <system_error>

namespace tovrelin::platform {

namespace {

constexpr char const* cpu_painting_variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}

bool has_gpu_render_node(std::filesystem::path const& gpu_devices)
{
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(gpu_devices, ec)) {
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

void choose_webview_painting()
{
    if (std::getenv(cpu_painting_variable)) // NOLINT(concurrency-mt-unsafe): called before any thread starts
        return;
    // The overwrite flag 0 leaves any existing value. A missing /dev/dri sets the error code and
    // iterates nothing, so it counts as having no render node.
    if (!has_gpu_render_node("/dev/dri"))
        setenv(cpu_painting_variable, "1", 0); // NOLINT(concurrency-mt-unsafe): as above
}

}
