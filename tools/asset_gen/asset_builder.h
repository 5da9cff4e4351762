#pragma once

#include "shell/asset_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovrelin::asset_gen {

struct SourceFile {
    std::string path; // "/" + the file's path inside dist/
    std::vector<std::uint8_t> bytes;
};

// The table as the build lays it out: entries in their perfect-hash slots.
// data() views into this object; keep it alive and unchanged while in use.
struct BuiltTable {
    std::uint64_t key = 0;
    std::vector<shell::Displacement> displacements;
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint8_t>> stored;
    std::vector<std::string> global_hashes;
    std::vector<std::string> pages;
    std::vector<std::vector<std::string>> page_hashes;

    shell::AssetTableData data();

private:
    std::vector<shell::AssetEntry> m_entries;
    std::vector<std::string_view> m_global_views;
    std::vector<std::vector<std::string_view>> m_page_views;
    std::vector<shell::PageHashes> m_page_records;
};

// "'sha256-<base64>'" of the bytes.
std::string csp_sha256(std::span<std::uint8_t const> bytes);
// The hashes of the inline <script> elements of a page, in order.
std::vector<std::string> inline_script_hashes(std::string_view html);
std::vector<std::uint8_t> brotli_compress(std::span<std::uint8_t const> bytes);

// Finds a table key and displacements that give every path its own slot.
// Throws std::runtime_error when no key works (never for real inputs).
BuiltTable build_table(std::vector<SourceFile> files);

// C++ source defining shell::embedded_asset_table() for the table.
std::string emit_source(BuiltTable const& table);

// C++ source defining shell::embedded_icon_png().
std::string emit_icon_source(std::span<std::uint8_t const> png);

std::vector<SourceFile> read_folder(std::string const& folder);

}
