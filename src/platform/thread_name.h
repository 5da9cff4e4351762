#pragma once

#include <string>

namespace tovrelin::platform {

// Names the calling thread for debuggers and `ps`; cut to what the OS allows
// (15 bytes on Linux).
void set_current_thread_name(std::string const& name);

}
