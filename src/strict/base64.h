#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::strict {

// Standard base64 (RFC 4648 alphabet with "+" and "/") in its one canonical
// form: "=" padding wherever the length calls for it, no white space or line
// break, and the bits left over in the last character all zero. Any other
// text, however common, answers nothing.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// The canonical form of `bytes`, padding included.
std::string encode_base64(std::span<std::uint8_t const> bytes);

}
