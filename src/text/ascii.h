#pragma once

#include <string>
#include <string_view>

namespace tovrelin::text {

// ASCII letters folded to one case, every other byte unchanged.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}
