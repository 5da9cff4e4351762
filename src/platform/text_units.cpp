/*
 * Converts text between UTF-8, code points and UTF-16, and counts, slices and trims it by code
 * point or by UTF-16 unit. Every reader goes through decode_utf8, so malformed bytes never fail a
 * call: each bad byte becomes U+FFFD and decoding carries on with the next byte. The slicing and
 * trimming functions decode the whole input and encode it again, so their output is well-formed
 * UTF-8 even when the input is not. Offsets between code points and UTF-16 units are found by
 * walking from the start of the text, so each lookup takes time in proportion to its length.
 */
#include "platform/text_units.h"

namespace tovrelin::text {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at `i`, advancing it; invalid input yields U+FFFD
// and consumes one byte.
char32_t decode_utf8(std::string_view s, std::size_t& i, bool* valid = nullptr)
{
    auto invalid = [&] {
        if (valid)
            *valid = false;
        ++i;
        return replacement;
    };
    // The cast to unsigned char keeps comparisons such as lead < 0x80 right where char is signed.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start sequences of two, three and four bytes. A
    // stray continuation byte (10xxxxxx) or a byte of 0xF8 and above falls through to invalid.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return invalid();
    }
    // A sequence cut off by the end of the text consumes only its lead byte, so the bytes after it
    // are decoded again, each on its own.
    if (i + length > s.size()) {
        return invalid();
    }
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            return invalid();
        }
        value = (value << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. The 0x10FFFF
    // bound catches leads F5 to F7 and F4 followed by 90 or more.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return invalid();
    }
    i += length;
    return value;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::size_t utf16_length(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}

std::u32string utf8_to_code_points(std::string_view utf8)
{
    std::u32string out;
    // A code point takes at least one byte, so the input's size is an upper bound on the output's.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        out.push_back(decode_utf8(utf8, i));
    return out;
}

std::string code_points_to_utf8(std::u32string_view code_points)
{
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        // Surrogates and values past U+10FFFF would give bytes the decoder rejects, so they are
        // written as U+FFFD instead.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = replacement;
        append_utf8(out, c);
    }
    return out;
}

bool is_valid_utf8(std::string_view utf8)
{
    bool valid = true;
    // The loop stops at the first bad sequence, without decoding the rest.
    for (std::size_t i = 0; i < utf8.size() && valid;)
        decode_utf8(utf8, i, &valid);
    return valid;
}

std::u16string utf8_to_utf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = decode_utf8(utf8, i);
        // Example: U+1F600 less 0x10000 is 0xF600, which gives the high unit 0xD83D and the low
        // unit 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        // A valid pair consumes two units; a lone high or low surrogate becomes U+FFFD.
        if (is_high(u) && i + 1 < utf16.size() && is_low(utf16[i + 1])) {
            char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            append_utf8(out, c);
            ++i;
        } else if (is_high(u) || is_low(u)) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::size_t utf16_offset_of_code_point(std::string_view utf8, std::size_t code_point_offset)
{
    std::size_t units = 0;
    std::size_t seen = 0;
    // An offset past the end answers the UTF-16 length of the whole text.
    for (std::size_t i = 0; i < utf8.size() && seen < code_point_offset; ++seen)
        units += utf16_length(decode_utf8(utf8, i));
    return units;
}

std::size_t code_point_offset_of_utf16(std::string_view utf8, std::size_t utf16_offset)
{
    std::size_t units = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t next = units + utf16_length(decode_utf8(utf8, i));
        // An offset that falls inside a surrogate pair rounds down. For "a😀" with offset 2, the
        // pair would end at unit 3, so the answer is 1.
        if (next > utf16_offset)
            break;
        units = next;
        ++count;
    }
    return count;
}

std::string first_utf16_units(std::string_view utf8, std::size_t max_units)
{
    // A cut inside a surrogate pair leaves a lone high unit, which utf16_to_utf8 turns into
    // U+FFFD: "😀" cut to one unit gives U+FFFD.
    std::u16string units = utf8_to_utf16(utf8);
    if (units.size() > max_units)
        units.resize(max_units);
    return utf16_to_utf8(units);
}

std::string first_code_points(std::string_view utf8, std::size_t count)
{
    std::u32string points = utf8_to_code_points(utf8);
    if (points.size() > count)
        points.resize(count);
    return code_points_to_utf8(points);
}

std::string last_code_points(std::string_view utf8, std::size_t count)
{
    std::u32string points = utf8_to_code_points(utf8);
    if (points.size() > count)
        points.erase(0, points.size() - count);
    return code_points_to_utf8(points);
}

std::size_t code_point_count(std::string_view utf8) { return utf8_to_code_points(utf8).size(); }

// The set is the Unicode White_Space property: 0x09 to 0x0D, space, NEL, no-break space and the
// Unicode space, line and paragraph separators.
bool is_white_space(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trim_white_space(std::string_view utf8)
{
    std::u32string points = utf8_to_code_points(utf8);
    std::size_t begin = 0;
    std::size_t end = points.size();
    // Invalid bytes have become U+FFFD by now, so they stop the trim and come back as U+FFFD.
    while (begin < end && is_white_space(points[begin]))
        ++begin;
    while (end > begin && is_white_space(points[end - 1]))
        --end;
    return code_points_to_utf8(std::u32string_view(points).substr(begin, end - begin));
}

// Empty text counts as blank.
bool is_blank(std::string_view utf8)
{
    for (char32_t c : utf8_to_code_points(utf8))
        if (!is_white_space(c))
            return false;
    return true;
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    // Only A to Z change, and bytes of 0x80 and above are left alone, so multibyte sequences pass
    // through intact.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}
