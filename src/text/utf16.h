#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrelin::text {

// UTF-16 units where the desktop counts positions and limits that way. UTF-8
// is read as `utf8_to_code_points` reads it; an unpaired surrogate becomes
// U+FFFD.

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
std::u16string code_points_to_utf16(std::u32string_view code_points);
std::u32string utf16_to_code_points(std::u16string_view utf16);

// The UTF-16 offset of the code point at `code_point_offset` in `utf8`,
// clamped to the text's end.
std::size_t utf16_offset_of_code_point(std::string_view utf8, std::size_t code_point_offset);
// The code point offset of the UTF-16 offset `utf16_offset` in `utf8`,
// clamped to the text's end; an offset inside a surrogate pair counts as the
// start of that pair.
std::size_t code_point_offset_of_utf16(std::string_view utf8, std::size_t utf16_offset);

// The first `max_units` UTF-16 units of the text, converted back (a pair cut
// in two leaves U+FFFD for its high half).
std::string first_utf16_units(std::string_view utf8, std::size_t max_units);

}
