#pragma once

#include <filesystem>

namespace tovrelin::platform {

// How the webviews paint their pages. WebKit reads the choice from the
// environment of the program and of the web processes it starts, so call
// this first thing in main(), before any thread runs.
//
// Where the machine has no GPU, GL runs on the CPU in software, and painting
// through it costs the web process about 50 MiB more than painting on the
// CPU directly; there the pages are painted on the CPU. A choice already in
// the environment stands.
void choose_webview_painting();

// Whether the folder of the GPUs' device nodes ("/dev/dri") holds one that
// renders ("renderD128" and on); a display-only node ("card0") does not.
bool has_gpu_render_node(std::filesystem::path const& gpu_devices);

}
