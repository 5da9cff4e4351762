#pragma once

#include "app/result.h"
#include "platform/trigger_thread.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tovrelin::platform {

// Called on the mouse watch thread; implementations do little and never block.
class MouseButtonEvents {
public:
    virtual ~MouseButtonEvents() = default;
    // `button` in the program's numbering: 2 middle, 3 and 4 the first and
    // second side buttons, 5… the further buttons in order. Left, right and
    // the wheel are never reported.
    virtual void button_changed(std::uint32_t button, bool pressed) = 0;
};

// Called on the Escape watch thread; implementations do little and never block.
class EscapeEvents {
public:
    virtual ~EscapeEvents() = default;
    // Escape went down on a real keyboard (with or without modifiers), in any
    // application. Presses synthesised by programs (ours included) are not
    // reported. Several presses seen in one pass are reported once.
    virtual void escape_pressed() = 0;
};

// Passive watchers of the whole desktop's mouse buttons and Escape key, each
// on a dedicated thread with its own desktop connection. They never take an
// event away from the application that gets it.
class InputWatch {
public:
    virtual ~InputWatch() = default;

    // Each: any thread; answers the system's error text when the thread cannot
    // be started; does not wait for its set-up.
    virtual Result<std::unique_ptr<TriggerThread>, std::string> start_mouse_watch(std::shared_ptr<MouseButtonEvents> events) = 0;
    virtual Result<std::unique_ptr<TriggerThread>, std::string> start_escape_watch(std::shared_ptr<EscapeEvents> events) = 0;
};

}
