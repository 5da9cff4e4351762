#pragma once

#include "shell/perfect_hash.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::shell {

struct AssetEntry {
    std::string_view path;                // "/assets/main-x.js"
    std::span<std::uint8_t const> stored; // one Brotli stream
};

struct PageHashes {
    std::string_view page; // "/index.html"
    std::span<std::string_view const> hashes;
};

// What the build emits: entries laid out in the slots of the perfect hash.
struct AssetTableData {
    std::uint64_t key = 0;
    std::span<Displacement const> displacements;
    std::span<AssetEntry const> entries;
    std::span<std::string_view const> global_hashes; // "'sha256-…'" per script
    std::span<PageHashes const> page_hashes;         // inline scripts per page
};

// The embedded front end. Constant; every get decompresses anew and the
// caller owns the bytes. Any thread.
class AssetTable {
public:
    explicit AssetTable(AssetTableData data)
        : m_data(data)
    {
    }

    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
    std::span<AssetEntry const> entries() const { return m_data.entries; }
    // The global script hashes followed by the page's own.
    std::vector<std::string> csp_hashes(std::string_view page) const;

private:
    AssetTableData m_data;
};

// One Brotli stream decoded in fixed 4,096-byte steps; nothing on failure.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<std::uint8_t const> stored);

// The table the build generated from dist/.
AssetTableData embedded_asset_table();

}
