#pragma once

#include "platform/desktop.h"

#include <memory>

namespace tovrelin::platform::linux_desktop {

// The X11 and AT-SPI facilities; nothing connects before its first use.
std::shared_ptr<Desktop> make_desktop();

}
