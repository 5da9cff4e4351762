#pragma once

namespace tovrelin::test {

// Without a window manager no window becomes active and nothing has the focus.
bool window_manager_running();

}
