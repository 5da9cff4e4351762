#pragma once

#include <cstdint>
#include <string_view>

namespace tovrelin::secrets {

// Walks the Unicode scalar values of UTF-8 text, calling `on_scalar(char32_t)`
// for each, which returns false to stop. False when the text is not
// well-formed UTF-8 (overlong forms, surrogates, values above U+10FFFF and
// truncated sequences are refused) or when `on_scalar` stopped the walk.
// Copies nothing, so it can check secret text in place.
template<typename OnScalar>
bool visit_utf8(std::string_view text, OnScalar&& on_scalar)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto const lead = static_cast<std::uint8_t>(text[i]);
        char32_t scalar = 0;
        std::size_t length = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            scalar = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            scalar = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            scalar = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            scalar = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto const next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        if (!on_scalar(scalar))
            return false;
        i += length;
    }
    return true;
}

inline bool is_valid_utf8(std::string_view text)
{
    return visit_utf8(text, [](char32_t) { return true; });
}

}
