/*
 * Decodes, validates and encodes UTF-8 and trims Unicode white space. decode_one checks each
 * sequence against the well-formed byte ranges, refusing overlong forms, surrogates and values
 * past U+10FFFF, and reports how many bytes it consumed. Validation and lossy decoding both step
 * through the bytes with it, so they agree on what is ill-formed.
 */
#include "whisper/utf8.h"

#include <unicode/uchar.h>

namespace tovrelin::whisper {

namespace {

constexpr char32_t Replacement = U'\uFFFD';

// Decodes one sequence at `at`; answers the code point and its length, or
// Replacement and the length of the maximal ill-formed subpart.
std::pair<char32_t, std::size_t> decode_one(std::string_view bytes, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length;
    char32_t value;
    // These bounds apply to the second byte only; the lead bytes E0, ED, F0 and F4 narrow them to
    // exclude overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Bytes 80 to C1 and F5 to FF never start a sequence, and each becomes one Replacement.
        return { Replacement, 1 };
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A broken sequence consumes only the bytes that fit, so the offending byte is decoded
        // afresh. For example, E2 82 41 gives Replacement with length 2, then "A".
        if (at + i >= bytes.size())
            return { Replacement, i };
        unsigned char next = byte(at + i);
        unsigned char lo = i == 1 ? low : 0x80;
        unsigned char hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi)
            return { Replacement, i };
        // For example, C3 A9 starts with value 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    return { value, length };
}

}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        auto [c, length] = decode_one(bytes, at);
        // decode_one answers Replacement both for ill-formed bytes and for a well-formed encoding
        // of U+FFFD itself; this comparison lets the latter through as valid.
        if (c == Replacement && !(length == 3 && bytes.substr(at, 3) == "\xEF\xBF\xBD"))
            return false;
        at += length;
    }
    return true;
}

std::u32string decode_utf8_lossy(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        auto [c, length] = decode_one(bytes, at);
        text.push_back(c);
        at += length;
    }
    return text;
}

std::string encode_utf8(std::u32string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    // Encodes each value by its magnitude alone; for example, U+00E9 gives C3 A9.
    for (char32_t c : text) {
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

bool is_white_space(char32_t c)
{
    // Uses ICU's White_Space property, which includes line breaks and the no-break space.
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::u32string_view trim_white_space(std::u32string_view text)
{
    while (!text.empty() && is_white_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back()))
        text.remove_suffix(1);
    return text;
}

}
