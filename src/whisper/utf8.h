#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tovrelin::whisper {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, each maximal ill-formed subsequence becoming one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
std::u32string_view trim_white_space(std::u32string_view text);

inline std::string_view as_text(std::span<std::byte const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

}
