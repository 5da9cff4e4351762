/*
 * Decodes and encodes UTF-8 around one reader, decode_utf8_at, which returns either one character
 * or one maximal ill-formed subpart; every decoder here loops over it. The two lossy decoders
 * differ only in how far they advance after an ill-formed read, the whole subpart or one byte, and
 * that sets their counts. code_point_count and the first and last helpers follow
 * utf8_to_code_points. Encoding replaces surrogates and out-of-range values, so every output is
 * well-formed.
 */
#include "text/utf8.h"

namespace tovrelin::text {

namespace {

constexpr char32_t replacement = U'\uFFFD';

}

DecodedCharacter decode_utf8_at(std::string_view utf8, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    // The caller guarantees `at` is below utf8.size(); this reads the byte without checking.
    unsigned char const lead = byte(at);
    if (lead < 0x80)
        return { lead, 1, true };
    std::size_t length;
    char32_t value;
    // The second byte's range excludes overlong forms, surrogates and values
    // above U+10FFFF, so that the first byte out of range ends the subpart.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are not accepted as lead bytes because they could only start overlong two-byte
    // forms. Continuation bytes 80 to BF and bytes F5 to FF fall through to the one-byte
    // ill-formed answer.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // Example: "\xED\xA0\x80" fails at A0, which is above 9F, so ED alone is the subpart
        // (length 1), and A0 and 80 are each read as their own subpart afterwards.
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
        return { replacement, 1, false };
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut short by the end reports the bytes read so far: "\xE2\x82" at the end
        // answers length 2.
        if (at + i >= utf8.size())
            return { replacement, i, false };
        unsigned char const next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return { replacement, i, false };
        // Each continuation byte adds six bits. For E2 82 AC: 0x2, then (0x2<<6)|0x02 = 0x82, then
        // (0x82<<6)|0x2C = 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    return { value, length, true };
}

bool is_valid_utf8(std::string_view utf8)
{
    // The callback never stops the walk, so false can only mean ill-formed input.
    return visit_utf8(utf8, [](char32_t) { return true; });
}

std::u32string decode_utf8_lossy(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        DecodedCharacter const c = decode_utf8_at(utf8, at);
        out.push_back(c.code_point);
        // Skips the whole subpart, so each ill-formed subpart yields exactly one U+FFFD.
        at += c.length;
    }
    return out;
}

std::u32string utf8_to_code_points(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        DecodedCharacter const c = decode_utf8_at(utf8, at);
        out.push_back(c.code_point);
        // An ill-formed read advances a single byte, so each byte that starts no well-formed
        // character gets its own U+FFFD.
        at += c.well_formed ? c.length : 1;
    }
    return out;
}

std::string code_points_to_utf8(std::u32string_view code_points)
{
    std::string out;
    // The reserve is a lower bound, since every code point takes at least one byte.
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        // A replaced value is encoded as U+FFFD, which takes three bytes.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = replacement;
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
    return out;
}

std::size_t code_point_count(std::string_view utf8) { return utf8_to_code_points(utf8).size(); }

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
    // Drops the front, keeping the last `count` code points.
    if (points.size() > count)
        points.erase(0, points.size() - count);
    return code_points_to_utf8(points);
}

}
