#pragma once

#include "platform/window_system.h"

#include <memory>

namespace tovrelin::platform::linux_x11 {

// EWMH on its own X connection: _NET_ACTIVE_WINDOW, _NET_WM_NAME (WM_NAME as
// fallback), the client's process from the X-Resource extension (else
// _NET_WM_PID), the image path from /proc.
std::unique_ptr<WindowSystem> make_window_system();

}
