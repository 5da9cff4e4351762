#pragma once

#include "platform/global_hotkeys.h"
#include "platform/input_watch.h"

#include <memory>

namespace tovrelin::platform::linux_x11 {

// How the Escape watcher counts key presses synthesised through XTEST.
enum class XtestInput {
    // Programs' own input (our paste chord and typed text among them): not
    // reported.
    Injected = 1,
    // Reported like a real keyboard's: the seam for tests whose every key
    // comes from XTEST.
    FromUser,
};

// FromUser when the environment has TOVRELIN_XTEST_IS_USER=1, else Injected.
XtestInput xtest_input_from_environment();

std::unique_ptr<GlobalHotkeys> make_x11_global_hotkeys();
std::unique_ptr<InputWatch> make_x11_input_watch(XtestInput xtest);

}
