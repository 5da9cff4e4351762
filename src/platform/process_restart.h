#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tovrelin::platform {

// Replaces the running program with a fresh start of `executable` with these
// arguments. Only returns on failure, with what failed. Close what must not
// survive (the single-instance name) before calling it.
std::string restart_process(std::filesystem::path const& executable, std::vector<std::string> const& arguments);

}
