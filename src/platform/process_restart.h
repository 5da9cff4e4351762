#pragma once

#include <string>
#include <vector>

namespace tovrelin::platform {

// Replaces the running program with a fresh start of its own executable and
// arguments. Only returns on failure, with what failed. Close what must not
// survive (the single-instance name) before calling it.
std::string restart_process(std::vector<std::string> const& arguments);

}
