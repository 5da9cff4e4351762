/*
 * Keeps JSON store files under the data folder. StoreValues holds one object's members as ordered
 * key and value texts with a key-to-position index, and StoreRegistry reads, caches, saves and
 * reloads those files by resource id. Every requested path passes resolve_store_path before any
 * file is touched, and reads and writes go through the beneath-the-folder file calls, given the
 * path relative to the normalised data folder.
 */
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
    // Both sides are normalised so lexically_relative compares like with like: with data folder
    // /d, "a/../../x" becomes /x, then "../x", and is refused.
    std::filesystem::path const base = data_dir.lexically_normal();
    std::filesystem::path candidate = std::filesystem::path(requested);
    if (candidate.is_relative())
        candidate = base / candidate;
    candidate = candidate.lexically_normal();
    std::filesystem::path const inside = candidate.lexically_relative(base);
    // Empty means no relative path could be formed, "." means the data folder itself, and a
    // leading ".." means the path lies outside it.
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return std::nullopt;
    // A trailing separator survives normalising, so "sub/" names a folder, not a file, and is
    // refused.
    if (!candidate.has_filename())
        return std::nullopt;
    return candidate;
}

namespace {

// A value's text as a member of the file's object, two spaces to a level.
std::string member_text(Json const& value)
{
    // Indented by two, non-ASCII text kept as it is, invalid UTF-8 replaced rather than thrown on.
    std::string const alone = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string text;
    text.reserve(alone.size() + alone.size() / 8);
    // Adding a level after each line break puts a nested member four spaces in and its closing
    // brace two, lining the value up under its key in file_text.
    for (char const c : alone) {
        text += c;
        // JSON text holds a line break only between its tokens: inside
        // strings it is escaped.
        if (c == '\n')
            text += "  ";
    }
    return text;
}

// The key as a compact JSON string, quoted and escaped, with the same UTF-8 handling.
std::string key_text(std::string const& key) { return Json(key).dump(-1, ' ', false, Json::error_handler_t::replace); }

}

StoreValues::StoreValues(Json const& object)
{
    if (!object.is_object())
        return;
    for (auto it = object.begin(); it != object.end(); ++it)
        set(it.key(), it.value());
}

Result<StoreValues, std::string> StoreValues::read(std::string_view text)
{
    auto members = strict::split_json_object(text, max_call_nesting);
    if (!members)
        return members.error().reason;
    StoreValues values;
    values.m_members.reserve(members->size());
    for (strict::JsonMember& member : *members)
        values.add(std::move(member.key), std::string(member.text));
    return values;
}

void StoreValues::add(std::string key, std::string text)
{
    // emplace leaves an existing index entry as it is; set only calls this for keys not yet
    // indexed.
    m_index.emplace(key, m_members.size());
    m_members.emplace_back(std::move(key), std::move(text));
}

std::optional<std::string_view> StoreValues::text(std::string const& key) const
{
    auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    return m_members[found->second].second;
}

void StoreValues::set(std::string const& key, Json const& value)
{
    auto found = m_index.find(key);
    if (found == m_index.end())
        add(key, member_text(value));
    else
        m_members[found->second].second = member_text(value);
}

bool StoreValues::erase(std::string const& key)
{
    auto found = m_index.find(key);
    if (found == m_index.end())
        return false;
    std::size_t const at = found->second;
    m_index.erase(found);
    m_members.erase(m_members.begin() + std::ptrdiff_t(at));
    // Every position after the removed member moves down by one: with a, b, c at 0, 1, 2, erasing
    // b moves c to 1.
    for (auto& [name, index] : m_index) {
        if (index > at)
            --index;
    }
    return true;
}

std::string StoreValues::keys_text() const
{
    std::string text = "[";
    // A size above 1 means a key already follows the opening bracket, so a comma is due.
    for (auto const& [key, value] : m_members)
        text += (text.size() > 1 ? "," : "") + key_text(key);
    return text + "]";
}

std::string StoreValues::values_text() const
{
    std::string text = "[";
    for (auto const& [key, value] : m_members) {
        if (text.size() > 1)
            text += ',';
        text += value;
    }
    return text + "]";
}

std::string StoreValues::entries_text() const
{
    std::string text = "[";
    for (auto const& [key, value] : m_members) {
        if (text.size() > 1)
            text += ',';
        text += "[" + key_text(key) + "," + value + "]";
    }
    return text + "]";
}

std::string StoreValues::file_text() const
{
    if (m_members.empty())
        return "{}";
    // Only a reserve estimate: the braces and line breaks, plus each member's quotes, ": " and
    // separator.
    std::size_t size = 4;
    for (auto const& [key, value] : m_members)
        size += key.size() + value.size() + 8;
    std::string text;
    text.reserve(size);
    text += "{\n";
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        // Each member goes on its own line two spaces in, and every line but the last ends with a
        // comma.
        text += i ? ",\n  " : "  ";
        text += key_text(m_members[i].first);
        text += ": ";
        text += m_members[i].second;
    }
    text += "\n}";
    return text;
}

Result<StoreValues, std::string> StoreRegistry::read(std::filesystem::path const& data_dir, std::filesystem::path const& path, bool* missing)
{
    // The size cap is applied by the read itself, so an oversized file fails here instead of being
    // loaded.
    auto bytes = platform::read_file_beneath(data_dir, path.lexically_relative(data_dir.lexically_normal()), max_store_file_bytes);
    // missing is written only on failure and only for ENOENT, so any other read error stays an
    // error for load.
    if (!bytes && missing)
        *missing = bytes.error().error == ENOENT;
    if (!bytes)
        return "cannot read " + path.string() + ": " + bytes.error().text;
    std::string_view text(reinterpret_cast<char const*>(bytes->data()), bytes->size());
    // A leading UTF-8 byte order mark is skipped before parsing.
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    auto values = StoreValues::read(text);
    if (!values)
        return std::string("failed to parse the store file ") + path.string();
    return std::move(*values);
}

Result<std::uint32_t, std::string> StoreRegistry::load(std::string const& requested, Json const& defaults, bool auto_save)
{
    std::optional<std::filesystem::path> path = resolve_store_path(m_data_dir, requested);
    if (!path)
        return std::string("store path outside the application data folder: ") + requested;
    // An open file keeps its id, values, defaults and auto_save; this call's arguments are not
    // applied to it.
    for (auto const& [rid, store] : m_stores) {
        if (store.path == *path)
            return rid;
    }
    Store store;
    store.path = *path;
    store.defaults = StoreValues(defaults);
    store.auto_save = auto_save;
    // Only a file that is not there starts from the defaults; a link, a
    // FIFO or a device in its place is refused.
    bool missing = false;
    Result<StoreValues, std::string> values = read(m_data_dir, *path, &missing);
    if (missing)
        store.values = store.defaults;
    else if (!values)
        return values.error();
    else
        store.values = std::move(*values);
    // Ids start at 1 and grow by one for each newly loaded file.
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
    // The pointer stays valid while the store stays in the map, since inserting into a std::map
    // moves no element.
    return found == m_stores.end() ? nullptr : &found->second;
}

Result<void, std::string> StoreRegistry::save(std::uint32_t rid)
{
    Store* store = get(rid);
    if (!store)
        return std::string("store not found");
    // Only the current values are written; the defaults stay in memory.
    std::string const text = store->values.file_text();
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
    // No missing flag here: a file gone since the load is an error, and the values in memory stay
    // as they were.
    Result<StoreValues, std::string> values = read(m_data_dir, store->path);
    if (!values)
        return values.error();
    store->values = std::move(*values);
    return {};
}

}
