/*
 * Classifies Unicode white space and trims it from both ends of text. Trimming works either on raw
 * UTF-8 bytes, stopping at any ill-formed sequence, or on decoded code points. The forward trim
 * reads with decode_utf8_at; the backward trim uses decode_before, which finds the lead byte of
 * the character that ends at a given offset. is_blank and the lossy trim read the text as
 * utf8_to_code_points does.
 */
#include "text/white_space.h"

#include "text/utf8.h"

#include <optional>

namespace tovrelin::text {

namespace {

// The well-formed character ending just before `end`, or nothing.
std::optional<DecodedCharacter> decode_before(std::string_view utf8, std::size_t end)
{
    // Example: for "a\xC3\xA9" with end 3, length 1 lands on A9, a continuation byte, and is
    // skipped; length 2 lands on C3, which decodes to a two-byte character, so é is returned.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        std::size_t at = end - length;
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
            continue;
        DecodedCharacter const c = decode_utf8_at(utf8, at);
        if (c.well_formed && c.length == length)
            return c;
        // The first non-continuation byte must start a well-formed character that ends exactly at
        // `end`; otherwise there is no character to trim.
        return std::nullopt;
    }
    // Reached when four continuation bytes precede `end`, or when the start of the text comes
    // first.
    return std::nullopt;
}

}

bool is_white_space(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The range U+2000 to U+200A covers the spaces not listed above.
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view utf8)
{
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        DecodedCharacter const c = decode_utf8_at(utf8, begin);
        if (!c.well_formed || !is_white_space(c.code_point))
            break;
        begin += c.length;
    }
    std::size_t end = utf8.size();
    // Stopping at `begin` keeps the backward trim from crossing what the forward trim already
    // removed, for example on an all-blank text.
    while (end > begin) {
        auto c = decode_before(utf8, end);
        if (!c || !is_white_space(c->code_point))
            break;
        end -= c->length;
    }
    return utf8.substr(begin, end - begin);
}

std::u32string_view trim_white_space(std::u32string_view code_points)
{
    // U+FFFD, the lossy decoders' replacement, is not white space, so a replaced byte stops the
    // trim.
    while (!code_points.empty() && is_white_space(code_points.front()))
        code_points.remove_prefix(1);
    while (!code_points.empty() && is_white_space(code_points.back()))
        code_points.remove_suffix(1);
    return code_points;
}

std::string trim_white_space_lossy(std::string_view utf8)
{
    std::u32string const points = utf8_to_code_points(utf8);
    return code_points_to_utf8(trim_white_space(std::u32string_view(points)));
}

bool is_blank(std::string_view utf8)
{
    // Each byte that starts no character becomes U+FFFD, which fails is_white_space, so ill-formed
    // text is never blank.
    for (char32_t c : utf8_to_code_points(utf8))
        if (!is_white_space(c))
            return false;
    return true;
}

}
