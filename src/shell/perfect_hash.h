#pragma once

#include "shell/siphash.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace tovrelin::shell {

// The three numbers a key contributes to its slot.
struct KeyHashes {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

inline KeyHashes hash_key(std::string_view key, std::uint64_t table_key)
{
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(key.data());
    Hash128 const h = siphash128<1, 3>(0, table_key, std::span(bytes, key.size()));
    return { std::uint32_t(h.low >> 32), std::uint32_t(h.low), std::uint32_t(h.high) };
}

using Displacement = std::pair<std::uint32_t, std::uint32_t>;

// The slot of a key: displacement pair by g, then d2 + f1 * d1 + f2 in
// wrapping 32-bit arithmetic, modulo the entry count.
inline std::uint32_t slot_of(KeyHashes const& h, std::span<Displacement const> displacements, std::size_t entry_count)
{
    auto const& [d1, d2] = displacements[h.g % displacements.size()];
    std::uint32_t const mixed = d2 + h.f1 * d1 + h.f2;
    return std::uint32_t(mixed % std::uint32_t(entry_count));
}

}
