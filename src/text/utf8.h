#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tovrelin::text {

// One character read from UTF-8. Well-formed means no overlong form, no
// surrogate, nothing above U+10FFFF and no truncated sequence; an ill-formed
// read answers U+FFFD and the length of the maximal ill-formed subpart (at
// least one byte), the unit that Unicode's recommended practice replaces.
struct DecodedCharacter {
    char32_t code_point;
    std::size_t length;
    bool well_formed;
};

// Reads the character starting at `at`, which is below `utf8.size()`.
DecodedCharacter decode_utf8_at(std::string_view utf8, std::size_t at);

bool is_valid_utf8(std::string_view utf8);

// Walks the code points of UTF-8 text, calling `on_code_point(char32_t)` for
// each, which returns false to stop. False when the text is ill-formed or
// `on_code_point` stopped the walk. Copies nothing, so it can check secret
// text in place.
template<typename OnCodePoint>
bool visit_utf8(std::string_view utf8, OnCodePoint&& on_code_point)
{
    for (std::size_t at = 0; at < utf8.size();) {
        DecodedCharacter const c = decode_utf8_at(utf8, at);
        if (!c.well_formed || !on_code_point(c.code_point))
            return false;
        at += c.length;
    }
    return true;
}

// Two lossy decoders, which differ only on ill-formed input and whose
// callers rely on their counts: `decode_utf8_lossy` replaces each maximal
// ill-formed subpart by one U+FFFD ("\xE2\x82" is one), `utf8_to_code_points`
// replaces each byte that starts no well-formed character ("\xE2\x82" is two).
std::u32string decode_utf8_lossy(std::string_view utf8);
std::u32string utf8_to_code_points(std::string_view utf8);

// Surrogates and values above U+10FFFF become U+FFFD.
std::string code_points_to_utf8(std::u32string_view code_points);

// Counted as `utf8_to_code_points` reads.
std::size_t code_point_count(std::string_view utf8);
std::string first_code_points(std::string_view utf8, std::size_t count);
std::string last_code_points(std::string_view utf8, std::size_t count);

// Bytes read from a file or a process, viewed as text.
inline std::string_view as_text(std::span<std::byte const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

}
