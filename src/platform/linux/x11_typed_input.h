#pragma once

#include "platform/typed_input.h"

#include <memory>

namespace tovrelin::platform::linux_x11 {

// XTest on its own X connection; characters the keymap lacks go through a
// spare keycode remapped for them and cleared afterwards.
std::unique_ptr<TypedInput> make_typed_input();

}
