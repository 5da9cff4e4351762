#include "asset_builder.h"

#include "shell/perfect_hash.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace tovrelin::asset_gen {

shell::AssetTableData BuiltTable::data()
{
    m_entries.clear();
    for (std::size_t i = 0; i < paths.size(); ++i)
        m_entries.push_back({ paths[i], stored[i] });
    m_global_views.assign(global_hashes.begin(), global_hashes.end());
    m_page_views.clear();
    m_page_records.clear();
    for (auto const& list : page_hashes)
        m_page_views.emplace_back(list.begin(), list.end());
    for (std::size_t i = 0; i < pages.size(); ++i)
        m_page_records.push_back({ pages[i], m_page_views[i] });
    return { key, displacements, m_entries, m_global_views, m_page_records };
}

std::string csp_sha256(std::span<std::uint8_t const> bytes)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium failed to initialise");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text) + "'";
}

std::vector<std::string> inline_script_hashes(std::string_view html)
{
    std::vector<std::string> hashes;
    std::size_t at = 0;
    while ((at = html.find("<script", at)) != std::string_view::npos) {
        std::size_t const tag_end = html.find('>', at);
        if (tag_end == std::string_view::npos)
            break;
        std::string_view const tag = html.substr(at, tag_end - at);
        std::size_t const close = html.find("</script>", tag_end);
        if (close == std::string_view::npos)
            break;
        if (tag.find(" src=") == std::string_view::npos) {
            std::string_view const body = html.substr(tag_end + 1, close - tag_end - 1);
            hashes.push_back(csp_sha256({ reinterpret_cast<std::uint8_t const*>(body.data()), body.size() }));
        }
        at = close;
    }
    return hashes;
}

std::vector<std::uint8_t> brotli_compress(std::span<std::uint8_t const> bytes)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size, out.data()))
        throw std::runtime_error("Brotli compression failed");
    out.resize(size);
    return out;
}

namespace {

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::uint64_t next_key(std::uint64_t& state)
{
    // splitmix64: a fixed sequence, so the build is reproducible.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

struct Layout {
    std::vector<shell::Displacement> displacements;
    std::vector<std::size_t> slot_of_file;
};

std::optional<Layout> try_layout(std::vector<SourceFile> const& files, std::uint64_t key)
{
    std::size_t const n = files.size();
    std::size_t const bucket_count = (n + 4) / 5;
    std::vector<shell::KeyHashes> hashes;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(shell::hash_key(files[i].path, key));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    Layout layout;
    layout.displacements.assign(bucket_count, { 0, 0 });
    layout.slot_of_file.assign(n, 0);
    std::vector<bool> taken(n, false);
    for (std::size_t bucket : order) {
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                std::vector<std::size_t> slots;
                bool fits = true;
                for (std::size_t file : buckets[bucket]) {
                    shell::Displacement const trial[] = { { d1, d2 } };
                    shell::KeyHashes h = hashes[file];
                    h.g = 0;
                    std::size_t const slot = shell::slot_of(h, trial, n);
                    if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                        fits = false;
                        break;
                    }
                    slots.push_back(slot);
                }
                if (!fits)
                    continue;
                for (std::size_t k = 0; k < slots.size(); ++k) {
                    taken[slots[k]] = true;
                    layout.slot_of_file[buckets[bucket][k]] = slots[k];
                }
                layout.displacements[bucket] = { d1, d2 };
                placed = true;
            }
        }
        if (!placed)
            return std::nullopt;
    }
    return layout;
}

}

BuiltTable build_table(std::vector<SourceFile> files)
{
    std::sort(files.begin(), files.end(), [](SourceFile const& a, SourceFile const& b) { return a.path < b.path; });
    BuiltTable table;
    for (SourceFile const& file : files) {
        if (ends_with(file.path, ".js"))
            table.global_hashes.push_back(csp_sha256(file.bytes));
        if (ends_with(file.path, ".html")) {
            table.pages.push_back(file.path);
            table.page_hashes.push_back(inline_script_hashes({ reinterpret_cast<char const*>(file.bytes.data()), file.bytes.size() }));
        }
    }
    if (files.empty())
        return table;

    std::uint64_t state = 0x746f7672656c696eULL;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::uint64_t const key = next_key(state);
        std::optional<Layout> layout = try_layout(files, key);
        if (!layout)
            continue;
        table.key = key;
        table.displacements = std::move(layout->displacements);
        table.paths.resize(files.size());
        table.stored.resize(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            table.paths[layout->slot_of_file[i]] = files[i].path;
            table.stored[layout->slot_of_file[i]] = brotli_compress(files[i].bytes);
        }
        return table;
    }
    throw std::runtime_error("no perfect hash found for the asset paths");
}

namespace {

std::string literal(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        auto const u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}

std::string emit_source(BuiltTable const& table)
{
    std::string out;
    out += "// Generated by tovrelin-asset-gen from dist/. Do not edit.\n";
    out += "#include \"shell/asset_table.h\"\n\nnamespace tovrelin::shell {\nnamespace {\n\n";
    for (std::size_t i = 0; i < table.stored.size(); ++i) {
        out += "constexpr std::uint8_t stored_" + std::to_string(i) + "[] = {";
        std::size_t column = 0;
        for (std::uint8_t byte : table.stored[i]) {
            if (column++ % 24 == 0)
                out += "\n";
            out += std::to_string(byte) + ",";
        }
        out += "\n};\n";
    }
    auto span_of = [](std::string const& name, std::size_t count) {
        return count == 0 ? std::string("{}") : name;
    };
    if (!table.paths.empty()) {
        out += "\nconstexpr AssetEntry entries[] = {\n";
        for (std::size_t i = 0; i < table.paths.size(); ++i)
            out += "    { " + literal(table.paths[i]) + ", stored_" + std::to_string(i) + " },\n";
        out += "};\n\nconstexpr Displacement displacements[] = {\n";
        for (auto const& [d1, d2] : table.displacements)
            out += "    { " + std::to_string(d1) + "u, " + std::to_string(d2) + "u },\n";
        out += "};\n";
    }
    if (!table.global_hashes.empty()) {
        out += "\nconstexpr std::string_view global_hashes[] = {\n";
        for (std::string const& hash : table.global_hashes)
            out += "    " + literal(hash) + ",\n";
        out += "};\n";
    }
    for (std::size_t i = 0; i < table.pages.size(); ++i) {
        if (table.page_hashes[i].empty())
            continue;
        out += "\nconstexpr std::string_view page_hashes_" + std::to_string(i) + "[] = {\n";
        for (std::string const& hash : table.page_hashes[i])
            out += "    " + literal(hash) + ",\n";
        out += "};\n";
    }
    if (!table.pages.empty()) {
        out += "\nconstexpr PageHashes pages[] = {\n";
        for (std::size_t i = 0; i < table.pages.size(); ++i)
            out += "    { " + literal(table.pages[i]) + ", " + span_of("page_hashes_" + std::to_string(i), table.page_hashes[i].size()) + " },\n";
        out += "};\n";
    }
    out += "\n}\n\nAssetTableData embedded_asset_table()\n{\n    return AssetTableData {\n";
    out += "        " + std::to_string(table.key) + "ull,\n";
    out += "        " + span_of("displacements", table.displacements.size()) + ",\n";
    out += "        " + span_of("entries", table.paths.size()) + ",\n";
    out += "        " + span_of("global_hashes", table.global_hashes.size()) + ",\n";
    out += "        " + span_of("pages", table.pages.size()) + ",\n";
    out += "    };\n}\n\n}\n";
    return out;
}

std::string emit_icon_source(std::span<std::uint8_t const> png)
{
    std::string out = "// Generated by tovrelin-asset-gen. Do not edit.\n#include <cstdint>\n#include <vector>\n\nnamespace tovrelin::shell {\n\n";
    out += "std::vector<std::uint8_t> embedded_icon_png()\n{\n    static constexpr std::uint8_t bytes[] = {";
    std::size_t column = 0;
    for (std::uint8_t byte : png) {
        if (column++ % 24 == 0)
            out += "\n";
        out += std::to_string(byte) + ",";
    }
    out += png.empty() ? "0 };\n    return {};\n}\n\n}\n" : "\n    };\n    return { std::begin(bytes), std::end(bytes) };\n}\n\n}\n";
    if (!png.empty())
        out.insert(out.find("#include <vector>"), "#include <iterator>\n");
    return out;
}

std::vector<SourceFile> read_folder(std::string const& folder)
{
    namespace fs = std::filesystem;
    std::vector<SourceFile> files;
    if (!fs::is_directory(folder))
        return files;
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + entry.path().string());
        SourceFile file;
        file.path = "/" + fs::relative(entry.path(), folder).generic_string();
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        files.push_back(std::move(file));
    }
    return files;
}

}
