#pragma once

#include "platform/linux/x11_error_trap.h"

#include <X11/Xlib.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace tovrelin::platform::linux_x11 {

// The XInput extension's event opcode when the server speaks XInput 2.2 or
// later (raw events reach us even while another client holds a grab).
std::optional<int> xinput2_opcode(Display& display);

// Selects the given raw event types from `device` on the root window.
// Answers the extension's opcode, or nothing when XInput 2.2 is missing or
// the selection was refused (logged).
std::optional<int> select_raw_events(Display& display, X11ErrorTrap& trap, int device, std::initializer_list<int> event_types);

}
