#pragma once

#include <cstdint>

namespace tovrelin::platform {

// This program's process identifier, as window owners are told apart.
std::uint32_t own_process_id();

}
