#include "shell/store_file.h"

#include "platform/atomic_file.h"

#include <fstream>
#include <iterator>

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

Result<Json, std::string> StoreRegistry::read(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("cannot read ") + path.string();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::string("failed to parse the store file ") + path.string();
    return parsed;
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
    std::error_code ec;
    if (std::filesystem::exists(*path, ec)) {
        Result<Json, std::string> values = read(*path);
        if (!values)
            return values.error();
        store.values = std::move(*values);
    } else {
        store.values = store.defaults;
    }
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
    auto written = platform::write_file_atomically(store->path, { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() });
    if (!written)
        return "failed to save the store file " + store->path.string() + ": " + written.error();
    return {};
}

Result<void, std::string> StoreRegistry::reload(std::uint32_t rid)
{
    Store* store = get(rid);
    if (!store)
        return std::string("store not found");
    Result<Json, std::string> values = read(store->path);
    if (!values)
        return values.error();
    store->values = std::move(*values);
    return {};
}

}
