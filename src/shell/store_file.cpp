#include "shell/store_file.h"

#include "platform/files_beneath.h"
#include "shell/call_reader.h"
#include "strict/json_record.h"

#include <cerrno>

namespace tovrelin::shell {

std::optional<std::filesystem::path> resolve_store_path(std::filesystem::path const& data_dir, std::string const& requested)
{
    if (requested.empty())
        return std::nullopt;
    std::filesystem::path const base = data_dir.lexically_normal();
    std::filesystem::path candidate = std::filesystem::path(requested);
    if (candidate.is_relative())
        candidate = base / candidate;
    candidate = candidate.lexically_normal();
    std::filesystem::path const inside = candidate.lexically_relative(base);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return std::nullopt;
    if (!candidate.has_filename())
        return std::nullopt;
    return candidate;
}

Result<Json, std::string> StoreRegistry::read(std::filesystem::path const& data_dir, std::filesystem::path const& path, bool* missing)
{
    auto bytes = platform::read_file_beneath(data_dir, path.lexically_relative(data_dir.lexically_normal()), max_store_file_bytes);
    if (!bytes && missing)
        *missing = bytes.error().error == ENOENT;
    if (!bytes)
        return "cannot read " + path.string() + ": " + bytes.error().text;
    std::string_view text(reinterpret_cast<char const*>(bytes->data()), bytes->size());
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    auto parsed = strict::parse_json(text, max_call_nesting, strict::RepeatedKeys::KeepLast);
    if (!parsed || !parsed->is_object())
        return std::string("failed to parse the store file ") + path.string();
    return std::move(*parsed);
}

Result<std::uint32_t, std::string> StoreRegistry::load(std::string const& requested, Json defaults, bool auto_save)
{
    std::optional<std::filesystem::path> path = resolve_store_path(m_data_dir, requested);
    if (!path)
        return std::string("store path outside the application data folder: ") + requested;
    for (auto const& [rid, store] : m_stores) {
        if (store.path == *path)
            return rid;
    }
    Store store;
    store.path = *path;
    store.defaults = defaults.is_object() ? std::move(defaults) : Json::object();
    store.auto_save = auto_save;
    // Only a file that is not there starts from the defaults; a link, a
    // FIFO or a device in its place is refused.
    bool missing = false;
    Result<Json, std::string> values = read(m_data_dir, *path, &missing);
    if (missing)
        store.values = store.defaults;
    else if (!values)
        return values.error();
    else
        store.values = std::move(*values);
    std::uint32_t const rid = m_next_rid++;
    m_stores.emplace(rid, std::move(store));
    return rid;
}

std::optional<std::uint32_t> StoreRegistry::find(std::string const& requested) const
{
    std::optional<std::filesystem::path> path = resolve_store_path(m_data_dir, requested);
    if (!path)
        return std::nullopt;
    for (auto const& [rid, store] : m_stores) {
        if (store.path == *path)
            return rid;
    }
    return std::nullopt;
}

StoreRegistry::Store* StoreRegistry::get(std::uint32_t rid)
{
    auto found = m_stores.find(rid);
    return found == m_stores.end() ? nullptr : &found->second;
}

Result<void, std::string> StoreRegistry::save(std::uint32_t rid)
{
    Store* store = get(rid);
    if (!store)
        return std::string("store not found");
    std::string const text = store->values.dump(2, ' ', false, Json::error_handler_t::replace);
    auto written = platform::replace_file_beneath(m_data_dir, store->path.lexically_relative(m_data_dir.lexically_normal()), { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() });
    if (!written)
        return "failed to save the store file " + store->path.string() + ": " + written.error().text;
    return {};
}

Result<void, std::string> StoreRegistry::reload(std::uint32_t rid)
{
    Store* store = get(rid);
    if (!store)
        return std::string("store not found");
    Result<Json, std::string> values = read(m_data_dir, store->path);
    if (!values)
        return values.error();
    store->values = std::move(*values);
    return {};
}

}
