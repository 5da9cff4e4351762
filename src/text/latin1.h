#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tovrelin::text {

// ISO Latin-1 bytes of UTF-8 text, as the X selection's STRING target
// carries them: each character it lacks, and each ill-formed sequence,
// becomes one '?'.
std::vector<std::uint8_t> latin1_of(std::string_view utf8);

}
