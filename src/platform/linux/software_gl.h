#pragma once

#include <filesystem>

namespace tovrelin::platform::linux_gtk {

// Whether OpenGL can only be rendered in software here: asked to
// (LIBGL_ALWAYS_SOFTWARE set to anything but "0"), or no GPU device this
// process may open (no DRM node under `dev`/dri, no NVIDIA control device).
// Mesa then falls back to its CPU rasteriser, and WebKit's accelerated
// compositing costs more than it saves: shaders compiled on the CPU at every
// start, a GL context and rasterising threads in each web process.
bool gl_only_in_software(std::filesystem::path const& dev, char const* always_software);

}
