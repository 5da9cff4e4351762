/*
 * Decides which IPC commands each webview window may call and which URLs a granted command may
 * open. built_in fills a table that maps each plugin command key to window-pattern grants, some
 * tied to a numbered command scope, and adds per-plugin global scopes. check looks a key up for a
 * caller and gathers the scopes that apply into a ResolvedAccess. allows_url then tests URLs
 * against those scopes. Window names and URL patterns both go through glob_match, where only `*`
 * is special.
 */
#include "shell/access_control.h"

#include <array>
#include <initializer_list>

namespace tovrelin::shell {

// Greedy matching that backtracks to the last star: on a mismatch the star takes one more text
// character and matching restarts after it. Example: pattern a*c on text abc matches a, records
// the star with t at 1, fails c against b, retries from t at 2 and matches c, leaving p at the end
// of the pattern.
bool glob_match(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the text, so a* matches a.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool ResolvedAccess::allows_url(std::string_view url) const
{
    // The global scope is checked last, after the command's own scopes.
    std::vector<Scope const*> scopes = command_scopes;
    if (global_scope)
        scopes.push_back(global_scope);
    bool allowed = false;
    for (Scope const* scope : scopes) {
        // A deny match in any scope refuses at once, even if an earlier scope already allowed the
        // URL. With no scopes, or with no allow match, the answer is false.
        for (std::string const& pattern : scope->deny_urls) {
            if (glob_match(pattern, url))
                return false;
        }
        for (std::string const& pattern : scope->allow_urls)
            allowed = allowed || glob_match(pattern, url);
    }
    return allowed;
}

namespace {

// One plugin's commands, split into those granted to both windows and those granted to main only.
struct PluginGrants {
    std::string_view plugin;
    std::initializer_list<std::string_view> both;
    std::initializer_list<std::string_view> main_only;
};

}

IpcAccessTables IpcAccessTables::built_in()
{
    // "shell_version" reports the version of our webview shell itself;
    // "service_origin" the web service this run talks to.
    static std::array<PluginGrants, 17> const grants { {
        { "app", { "bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows", "version", "shell_version" }, { "service_origin", "webhook_origin" } },
        { "autostart", {}, { "disable", "enable", "is_enabled" } },
        { "deep-link", {}, { "get_current" } },
        { "dialog", {}, { "message", "open", "save" } },
        { "event", { "emit", "emit_to", "listen", "unlisten" }, {} },
        { "image", { "from_bytes", "from_path", "new", "rgba", "size" }, {} },
        { "menu", { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text" }, {} },
        { "opener", {}, { "open_url", "reveal_item_in_dir" } },
        { "path", { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" }, {} },
        { "process", {}, { "restart" } },
        { "resources", { "close" }, {} },
        { "store", {}, { "clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save", "set", "values" } },
        { "tray", { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible" }, {} },
        { "updater", {}, { "check", "download", "download_and_install", "install" } },
        { "webview", { "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size" }, {} },
        { "window", { "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging", "theme", "title" }, { "close", "hide", "minimize", "set_caret_blink", "set_theme", "toggle_maximize" } },
        { "global-shortcut", {}, {} },
    } };

    IpcAccessTables tables;
    // Keys take the form plugin:name|command. Adding the same key again appends another grant
    // instead of replacing the first one.
    auto add = [&](std::string_view plugin, std::string_view command, std::string_view window, std::optional<std::uint32_t> scope = std::nullopt) {
        std::string key = "plugin:" + std::string(plugin) + "|" + std::string(command);
        tables.m_allowed[key].push_back(Grant { std::string(window), scope });
    };
    for (PluginGrants const& plugin : grants) {
        for (std::string_view command : plugin.both) {
            add(plugin.plugin, command, "main");
            add(plugin.plugin, command, "overlay");
        }
        for (std::string_view command : plugin.main_only)
            add(plugin.plugin, command, "main");
    }
    // Grants that only repeat a window's access: both windows' default sets
    // and the explicit permissions name these once more.
    add("window", "internal_toggle_maximize", "main");
    add("window", "is_maximized", "main");
    add("event", "emit", "overlay");
    // This repeat ties main's open_url to command scope 1, so main may open that scope's URLs as
    // well as those of the opener global scope.
    add("opener", "open_url", "main", 1);

    tables.m_command_scopes[1] = Scope { { "ms-settings:privacy-microphone", "cursor://*" }, {} };
    tables.m_global_scopes["opener"] = Scope { { "mailto:*", "tel:*", "http://*", "https://*" }, {} };
    return tables;
}

std::string IpcAccessTables::refusal_text(std::string_view key)
{
    return "Command " + std::string(key) + " not allowed by ACL";
}

// Counts the distinct keys that have at least one grant whose window equals `window` exactly, with
// no glob; the break stops repeated grants from counting twice.
std::size_t IpcAccessTables::key_count_for(std::string_view window) const
{
    std::size_t count = 0;
    for (auto const& [key, list] : m_allowed) {
        for (Grant const& grant : list) {
            if (grant.window == window) {
                ++count;
                break;
            }
        }
    }
    return count;
}

std::optional<ResolvedAccess> IpcAccessTables::check(std::string_view key, Caller const& caller) const
{
    // Denied keys are refused before the allow table is read, and a caller whose own_page is false
    // is refused for every key.
    if (m_denied.find(key) != m_denied.end())
        return std::nullopt;
    auto const found = m_allowed.find(key);
    if (found == m_allowed.end() || !caller.own_page)
        return std::nullopt;
    ResolvedAccess access;
    bool kept = false;
    for (Grant const& grant : found->second) {
        // Grant windows are patterns matched against the caller's window name. Every matching
        // grant counts, and a scope id with no entry is skipped.
        if (!glob_match(grant.window, caller.window))
            continue;
        kept = true;
        if (grant.scope) {
            auto const scope = m_command_scopes.find(*grant.scope);
            if (scope != m_command_scopes.end())
                access.command_scopes.push_back(&scope->second);
        }
    }
    if (!kept)
        return std::nullopt;
    // The plugin name is the text between the plugin: prefix and the first |, and it is used to
    // find the global scope; for example, plugin:opener|open_url gives opener.
    std::string_view plugin = key.substr(std::string_view("plugin:").size());
    plugin = plugin.substr(0, plugin.find('|'));
    auto const global = m_global_scopes.find(plugin);
    if (global != m_global_scopes.end())
        access.global_scope = &global->second;
    return access;
}

}
