/*
 * Converts between UTF-8, code points and UTF-16 units, and maps offsets between code-point counts
 * and UTF-16 counts. The conversions go through a u32string of code points. The offset functions
 * instead walk the UTF-8 in place with next_code_point, which advances exactly as
 * utf8_to_code_points does, so their counts agree with code_point_count. A code point at or above
 * U+10000 takes two units; any other takes one.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace tovrelin::text {

namespace {

constexpr char32_t replacement = U'\uFFFD';

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::size_t utf16_length(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// The code point at `at` as `utf8_to_code_points` reads it, advancing `at`.
char32_t next_code_point(std::string_view utf8, std::size_t& at)
{
    DecodedCharacter const c = decode_utf8_at(utf8, at);
    // Advancing one byte after an ill-formed read matches utf8_to_code_points: "\xE2\x82" counts
    // as two code points here, not one.
    at += c.well_formed ? c.length : 1;
    return c.code_point;
}

}

std::u16string code_points_to_utf16(std::u32string_view code_points)
{
    std::u16string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        // Only values above U+10FFFF are replaced here; a value below U+10000 goes out as one unit
        // unchanged.
        if (c > 0x10FFFF)
            c = replacement;
        if (c >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D, and its
            // low ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::u32string utf16_to_code_points(std::u16string_view utf16)
{
    std::u32string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        // A pair is joined only when a high unit is directly followed by a low one. A high unit at
        // the end, or one followed by anything else, falls to the next branch.
        if (is_high(u) && i + 1 < utf16.size() && is_low(utf16[i + 1])) {
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (is_high(u) || is_low(u)) {
            out.push_back(replacement);
        } else {
            out.push_back(u);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) { return code_points_to_utf16(utf8_to_code_points(utf8)); }

std::string utf16_to_utf8(std::u16string_view utf16) { return code_points_to_utf8(utf16_to_code_points(utf16)); }

std::size_t utf16_offset_of_code_point(std::string_view utf8, std::size_t code_point_offset)
{
    std::size_t units = 0;
    std::size_t seen = 0;
    // The loop also stops at the text's end, so an offset past the last code point yields the
    // total unit count.
    for (std::size_t at = 0; at < utf8.size() && seen < code_point_offset; ++seen)
        units += utf16_length(next_code_point(utf8, at));
    return units;
}

std::size_t code_point_offset_of_utf16(std::string_view utf8, std::size_t utf16_offset)
{
    std::size_t units = 0;
    std::size_t count = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        // Example: in "a😀b", UTF-16 offset 2 takes 'a' (next 1), then the emoji would make next 3,
        // which is above 2, so the answer is 1, the start of the pair.
        std::size_t next = units + utf16_length(next_code_point(utf8, at));
        if (next > utf16_offset)
            break;
        units = next;
        ++count;
    }
    return count;
}

std::string first_utf16_units(std::string_view utf8, std::size_t max_units)
{
    std::u16string units = utf8_to_utf16(utf8);
    if (units.size() > max_units)
        units.resize(max_units);
    return utf16_to_utf8(units);
}

}
