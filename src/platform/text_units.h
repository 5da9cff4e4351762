#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrelin::text {

// Conversions between the encodings that meet at the desktop's seams: UTF-8
// inside the program, UTF-16 units where positions and limits are counted
// that way, code points where the accessibility layer counts. Every decoder
// replaces what it cannot read (an invalid UTF-8 sequence, an unpaired
// surrogate) by U+FFFD.

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
std::u32string utf8_to_code_points(std::string_view utf8);
std::string code_points_to_utf8(std::u32string_view code_points);

// Whether the UTF-8 text holds a valid encoding throughout.
bool is_valid_utf8(std::string_view utf8);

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

// The first and last `count` code points of a text.
std::string first_code_points(std::string_view utf8, std::size_t count);
std::string last_code_points(std::string_view utf8, std::size_t count);

std::size_t code_point_count(std::string_view utf8);

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);
std::string trim_white_space(std::string_view utf8);
bool is_blank(std::string_view utf8);

// ASCII letters folded to lower case, everything else unchanged.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}
