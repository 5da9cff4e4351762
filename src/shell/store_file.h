#pragma once

#include "app/json.h"
#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tovrelin::shell {

// A store path inside the data folder: relative paths are taken from it,
// absolute ones must lie inside it; nothing may climb out with "..".
std::optional<std::filesystem::path> resolve_store_path(std::filesystem::path const& data_dir, std::string const& requested);

// A store file larger than this is refused rather than read.
inline constexpr std::size_t max_store_file_bytes = 256 * 1024 * 1024;

// The open JSON store files, by resource id. Every file is reached beneath
// the data folder without following a link, and must be a regular file. Not thread-safe: the store
// plug-in uses it from its one serial queue.
class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path data_dir)
        : m_data_dir(std::move(data_dir))
    {
    }

    struct Store {
        std::filesystem::path path;
        Json values = Json::object();
        Json defaults = Json::object();
        bool auto_save = false;
    };

    // The id of the store for that file, loading it when not open yet. A file
    // that does not exist yet starts with the defaults.
    Result<std::uint32_t, std::string> load(std::string const& requested, Json defaults, bool auto_save);
    std::optional<std::uint32_t> find(std::string const& requested) const;
    Store* get(std::uint32_t rid);
    // Writes the file atomically.
    Result<void, std::string> save(std::uint32_t rid);
    Result<void, std::string> reload(std::uint32_t rid);

private:
    // `missing`, when given, tells that no file (or folder on the way) is there.
    static Result<Json, std::string> read(std::filesystem::path const& data_dir, std::filesystem::path const& path, bool* missing = nullptr);

    std::filesystem::path m_data_dir;
    std::map<std::uint32_t, Store> m_stores;
    std::uint32_t m_next_rid = 1;
};

}
