/*
 * Decodes and encodes standard base64. A table built at compile time maps each byte to its index
 * in the alphabet, or to -1. Decoding shifts six bits per character into an accumulator and emits
 * a byte whenever eight are held. Encoding packs three bytes into 24 bits and writes four
 * characters.
 */
#include "strict/base64.h"

#include <array>

namespace tovrelin::strict {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values()
{
    std::array<std::int8_t, 256> values {};
    // Every byte outside the alphabet, '=' included, stays -1, so the decoding loop refuses it.
    values.fill(-1);
    for (std::int8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}

constexpr auto values = make_values();

}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    std::size_t const data_length = text.size() - padding;
    for (std::size_t i = 0; i < data_length; ++i) {
        std::int8_t value = values[static_cast<unsigned char>(text[i])];
        if (value < 0)
            return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            // This drops the bits just written. For "QQ==": 16, then 16<<6|16 = 1040 with 12 bits;
            // 1040>>4 gives byte 65, and 1040 & 15 leaves 0.
            accumulator &= (1u << bits) - 1;
        }
    }
    // What is left is 0, 2 or 4 bits; canonical text leaves them zero.
    if (accumulator != 0)
        return std::nullopt;
    return bytes;
}

std::string encode_base64(std::span<std::uint8_t const> bytes)
{
    std::string text;
    // There are four characters per started group of three bytes, so 5 bytes reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Each 6-bit slice, taken from the top of this 24-bit group, picks one character.
        std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    // For one or two trailing bytes, zero bits fill the last character, which is followed by "=="
    // or "=". The single byte 65 gives "QQ==".
    std::size_t const rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

}
