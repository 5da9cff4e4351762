#pragma once

#include <cstdint>

namespace tovrelin::platform::linux_proc {

// Whether `ancestor` is `child` or one of its parents, read from /proc up
// to the init process (at most 32 generations). False when a process in the
// chain cannot be read. Any thread; reads a few small files.
bool descends_from(std::uint32_t child, std::uint32_t ancestor);

}
