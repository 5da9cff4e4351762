#pragma once

#include "app/json.h"

#include <string_view>

namespace tovrelin {

// What a command body reaches of the running application. The shell provides
// the real one; tests provide their own.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends a kebab-case event with its payload to every window and native
    // listener. Any thread; never blocks and never waits for an answer.
    virtual void emit(std::string_view event, Json const& payload) = 0;

    // Shows, restores and focuses the main window, creating it again when it
    // was closed (the tray's open item). Any thread; never waits.
    virtual void show_main_window() {}
};

}
