#pragma once

#include "app/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovrelin::platform {

// A top-level window of the desktop, as the window system names it. Only
// compared and handed back, never dereferenced.
using WindowId = std::uint64_t;

// The program a window says it belongs to (X11's WM_CLASS): its instance
// and its class, each possibly empty.
struct WindowClass {
    std::string instance;
    std::string class_name;
};

// The desktop's windows and their processes. Every method may be called from
// any thread (calls are serialised inside); each blocks for a few round trips
// to the window system and never for longer. The connection is opened by the
// first call, not at construction.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The window in front, or nothing when no window is active (or no window
    // system can be reached).
    virtual std::optional<WindowId> foreground_window() = 0;

    // The window's title in UTF-8 as the window carries it (invalid bytes
    // replaced by U+FFFD); empty when it has none or is gone.
    virtual std::string window_title(WindowId window) = 0;

    // The window's program class, or nothing when it carries none or is gone.
    virtual std::optional<WindowClass> window_class(WindowId window) = 0;

    // The process that owns the window's connection; 0 when not told.
    virtual std::uint32_t window_process_id(WindowId window) = 0;

    // The full path of the process's executable image, or nothing when it
    // cannot be read (gone, another user's process).
    virtual std::optional<std::string> process_image_path(std::uint32_t process_id) = 0;

    // Asks the window manager to bring the window to the front and give it
    // the focus; answers once the request is sent, not once it took effect.
    virtual Result<void> activate_window(WindowId window) = 0;
};

}
