/*
 * Reports this process's id from getpid as an unsigned 32-bit value.
 */
#include "platform/own_process.h"

#include <unistd.h>

namespace tovrelin::platform {

std::uint32_t own_process_id() { return static_cast<std::uint32_t>(getpid()); }

}
