/*
 * Decodes UTF-8 one character at a time and builds two checks on that decoding. Validation walks
 * forward through decode_at. Trimming walks inward from both ends, using decode_before to find the
 * character that ends at a given offset. White space is tested against a fixed list of code
 * points.
 */
#include "strict/text.h"

#include <cstdint>
#include <optional>

namespace tovrelin::strict {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// The well-formed character starting at `at`, or nothing.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at)
{
    // Each char is cast to an unsigned byte so the range tests below work where char is signed.
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return Decoded { lead, 1 };

    std::size_t length;
    char32_t code_point;
    char32_t minimum;
    // The lead byte's high bits give the length and its low bits start the code point: 0xE2
    // matches 1110xxxx, so the length is 3 and the code point starts at 2.
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        code_point = lead & 0x1f;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        code_point = lead & 0x0f;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        code_point = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before any continuation byte past the
    // end is read.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        std::uint8_t next = byte(at + i);
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        code_point = (code_point << 6) | (next & 0x3f);
    }
    // `minimum` refuses overlong forms: C0 80 decodes to 0, which is below 0x80 for a two-byte
    // form.
    if (code_point < minimum || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff))
        return std::nullopt;
    return Decoded { code_point, length };
}

// The last well-formed character ending just before `end`, or nothing.
std::optional<Decoded> decode_before(std::string_view text, std::size_t end)
{
    // Steps back over up to three continuation bytes to a lead byte. The character found there
    // must end exactly at `end`; a sequence of any other length counts as no character.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        std::size_t at = end - length;
        if ((static_cast<std::uint8_t>(text[at]) & 0xc0) == 0x80)
            continue;
        auto decoded = decode_at(text, at);
        if (decoded && decoded->length == length)
            return decoded;
        return std::nullopt;
    }
    return std::nullopt;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f
        || c == 0x3000;
}

}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        auto decoded = decode_at(text, at);
        if (!decoded)
            return false;
        at += decoded->length;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decode_at(text, begin);
        // Trimming stops at the first malformed byte just as it does at non-white space, so an
        // invalid text is kept from that byte on.
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        begin += decoded->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        auto decoded = decode_before(text, end);
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        end -= decoded->length;
    }
    return text.substr(begin, end - begin);
}

}
