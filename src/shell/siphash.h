/*
 * Computes a keyed 128-bit SipHash of a byte span: the message is read as little-endian 64-bit
 * words, each word is mixed into the four-word state by C rounds, then two runs of D finalisation
 * rounds each give one half of the result.
 */
#pragma once

#include <cstdint>
#include <span>

namespace tovrelin::shell {

struct Hash128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

// SipHash with C compression and D finalisation rounds, 128-bit output. The
// asset table uses SipHash-1-3; SipHash-2-4 shares the code and has published
// test vectors.
template<int C, int D>
Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::span<std::uint8_t const> message)
{
    // Every shift count used below lies between 1 and 63, so neither shift is by the full width.
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
    std::uint64_t v1 = 0x646f72616e646f6dULL ^ k1 ^ 0xee;
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
    std::uint64_t v3 = 0x7465646279746573ULL ^ k1;
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    auto compress = [&](std::uint64_t m) {
        v3 ^= m;
        for (int i = 0; i < C; ++i)
            round();
        v0 ^= m;
    };
    std::size_t const size = message.size();
    std::size_t const whole = size - size % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        for (int b = 0; b < 8; ++b)
            m |= std::uint64_t(message[i + b]) << (8 * b);
        compress(m);
    }
    // The final word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes
    // below it: for 10 bytes, bytes 8 and 9 fill its low two bytes and 10 sits on top; an empty
    // message compresses only this word.
    std::uint64_t last = std::uint64_t(size & 0xff) << 56;
    for (std::size_t i = whole; i < size; ++i)
        last |= std::uint64_t(message[i]) << (8 * (i - whole));
    compress(last);

    v2 ^= 0xee;
    for (int i = 0; i < D; ++i)
        round();
    std::uint64_t const low = v0 ^ v1 ^ v2 ^ v3;
    v1 ^= 0xdd;
    for (int i = 0; i < D; ++i)
        round();
    std::uint64_t const high = v0 ^ v1 ^ v2 ^ v3;
    return { low, high };
}

}
