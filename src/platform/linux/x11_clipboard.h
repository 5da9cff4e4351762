#pragma once

#include "platform/clipboard.h"

#include <memory>

namespace tovrelin::platform::linux_x11 {

// The CLIPBOARD selection served by one owner thread with its own X
// connection and hidden window. At destruction the content is handed to a
// clipboard manager when one runs (bounded), then the thread stops.
std::unique_ptr<Clipboard> make_clipboard();

}
