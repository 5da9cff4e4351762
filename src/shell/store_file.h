#pragma once

#include "app/json.h"
#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrelin::shell {

// A store's values as JSON text, by key in the file's order. A value read
// from the file is kept as the very text written there, and a value set is
// written out once when set: the page gets each value without the native
// side building or serialising it, and a save writes unchanged values as
// they are. Large stores (a long-time user's meetings) open in one pass.
class StoreValues {
public:
    StoreValues() = default;
    explicit StoreValues(Json const& object);
    // A store file's text: a JSON object, read strictly (a repeated key keeps
    // its first place and last value, as JSON.parse reads it).
    static Result<StoreValues, std::string> read(std::string_view text);

    // The value's JSON text, or nothing when the key is not there.
    std::optional<std::string_view> text(std::string const& key) const;
    bool contains(std::string const& key) const { return m_index.contains(key); }
    std::size_t size() const { return m_members.size(); }
    void set(std::string const& key, Json const& value);
    bool erase(std::string const& key);

    // JSON texts of answers: the keys, the values, the [key, value] pairs.
    std::string keys_text() const;
    std::string values_text() const;
    std::string entries_text() const;
    // The whole object as the file holds it, two spaces to a level.
    std::string file_text() const;

private:
    void add(std::string key, std::string text);

    // Each value's text sits at the file's first level: its inner lines are
    // indented by one level more than a value of its own would be.
    std::vector<std::pair<std::string, std::string>> m_members;
    std::unordered_map<std::string, std::size_t> m_index;
};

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
        StoreValues values;
        StoreValues defaults;
        bool auto_save = false;
    };

    // The id of the store for that file, loading it when not open yet. A file
    // that does not exist yet starts with the defaults.
    Result<std::uint32_t, std::string> load(std::string const& requested, Json const& defaults, bool auto_save);
    std::optional<std::uint32_t> find(std::string const& requested) const;
    Store* get(std::uint32_t rid);
    // Writes the file atomically.
    Result<void, std::string> save(std::uint32_t rid);
    Result<void, std::string> reload(std::uint32_t rid);

private:
    // `missing`, when given, tells that no file (or folder on the way) is there.
    static Result<StoreValues, std::string> read(std::filesystem::path const& data_dir, std::filesystem::path const& path, bool* missing = nullptr);

    std::filesystem::path m_data_dir;
    std::map<std::uint32_t, Store> m_stores;
    std::uint32_t m_next_rid = 1;
};

}
