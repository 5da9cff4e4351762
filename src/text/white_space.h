#pragma once

#include <string>
#include <string_view>

namespace tovrelin::text {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `utf8` without the white space at its ends, its other bytes untouched: an
// ill-formed sequence ends the trimming at that end and is kept.
std::string_view trim_white_space(std::string_view utf8);
std::u32string_view trim_white_space(std::u32string_view code_points);

// The same, read as `utf8_to_code_points` reads: what is kept comes back
// well-formed, each byte that starts no character as U+FFFD.
std::string trim_white_space_lossy(std::string_view utf8);

// Empty or white space only; ill-formed bytes are not blank.
bool is_blank(std::string_view utf8);

}
