/*
 * Plugins that answer page calls about the app, events, windows, paths, stores, restarting, deep
 * links and global shortcuts. Each handle() matches call.command and answers through resolve or
 * reject. It returns true once it has taken the command, even when it rejected it, and false when
 * the command is not its own. Most plugins answer at once on the calling thread. The store plugin
 * instead copies each call onto a one-thread queue and answers from there. The factory functions
 * at the end wrap each class in a Plugin pointer.
 */
#include "app/work_queue.h"
#include "platform/process_restart.h"
#include "shell/plugins.h"
#include "shell/shell.h"
#include "shell/store_file.h"

#include <filesystem>

namespace tovrelin::shell {

namespace {

// The version of our webview shell itself.
constexpr char const* shell_version = "1.0.0";

// Answers from the shell's AppConfig plus the constant shell_version; the listener and bundle_type
// commands are accepted and answered with null.
class AppPlugin final : public Plugin {
public:
    explicit AppPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "app"; }
    bool handle(PluginCall const& call) override
    {
        AppConfig const& config = m_shell.context().config;
        std::string_view const c = call.command;
        if (c == "name")
            call.resolve(config.product_name);
        else if (c == "version")
            call.resolve(config.version);
        else if (c == "identifier")
            call.resolve(config.identifier);
        else if (c == "shell_version")
            call.resolve(shell_version);
        else if (c == "service_origin")
            call.resolve(config.service_origin);
        else if (c == "webhook_origin")
            call.resolve(config.webhook_origin);
        else if (c == "supports_multiple_windows")
            call.resolve(true);
        else if (c == "bundle_type" || c == "register_listener" || c == "remove_listener")
            call.resolve(nullptr);
        else
            return false;
        return true;
    }

private:
    Shell& m_shell;
};

// Broadcasts or targets events after checking the name, and hands out listener ids without keeping
// any listener state.
class EventPlugin final : public Plugin {
public:
    explicit EventPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "event"; }
    bool handle(PluginCall const& call) override
    {
        std::string_view const c = call.command;
        if (c == "emit" || c == "emit_to") {
            std::optional<std::string> event = call.text("event");
            if (!event) {
                call.reject_missing("event");
                return true;
            }
            // The name is checked before either emit path runs, so an invalid name never reaches
            // the shell.
            if (!Shell::valid_event_name(*event)) {
                call.reject("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
                return true;
            }
            if (c == "emit") {
                m_shell.emit(*event, call.value("payload"));
            } else {
                std::optional<std::string> target = call.text("target");
                if (!target) {
                    call.reject_missing("target");
                    return true;
                }
                m_shell.emit_to(*target, *event, call.value("payload"));
            }
            call.resolve(nullptr);
        } else if (c == "listen") {
            // Every page receives every event; its own dispatcher keeps the
            // handlers, so the shell only hands out an id.
            call.resolve(m_next_listener++);
        } else if (c == "unlisten") {
            call.resolve(nullptr);
        } else {
            return false;
        }
        return true;
    }

private:
    Shell& m_shell;
    // One counter for every window, starting at 1, so no two listen calls get the same id while
    // this plugin lives.
    std::uint64_t m_next_listener = 1;
};

// Runs window operations through the host, and answers state queries from a WindowState snapshot
// scaled by its scale factor.
class WindowPlugin final : public Plugin {
public:
    explicit WindowPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "window"; }
    bool handle(PluginCall const& call) override
    {
        using platform::WindowOp;
        platform::WebviewHost& host = m_shell.host();
        std::string_view const c = call.command;
        // Turns the host's boolean into an answer; a false return rejects with the command name
        // appended, as in "window operation failed: minimize".
        auto run = [&](WindowOp op) {
            if (host.window_op(call.window, op))
                call.resolve(nullptr);
            else
                call.reject("window operation failed: " + call.command);
        };
        if (c == "start_dragging")
            run(WindowOp::StartDragging);
        else if (c == "minimize")
            run(WindowOp::Minimize);
        else if (c == "toggle_maximize" || c == "internal_toggle_maximize")
            run(WindowOp::ToggleMaximize);
        else if (c == "close")
            run(WindowOp::Close);
        else if (c == "hide")
            run(WindowOp::Hide);
        else if (c == "set_theme") {
            // "dark" or "light"; anything else follows the desktop again.
            std::optional<std::string> const theme = call.text("theme");
            std::optional<bool> dark;
            // A missing theme or any text other than "dark" or "light" leaves dark empty, which is
            // passed on as such.
            if (theme == "dark" || theme == "light")
                dark = theme == "dark";
            host.set_dark_widgets(dark);
            call.resolve(nullptr);
        } else if (c == "set_caret_blink") {
            Json const& blink = call.value("blink");
            // A missing or non-boolean blink value is reported as missing.
            if (!blink.is_boolean()) {
                call.reject_missing("blink");
                return true;
            }
            host.set_caret_blink(blink.get<bool>());
            call.resolve(nullptr);
        } else if (c == "get_all_windows") {
            Json labels = Json::array();
            for (std::string const& label : host.window_labels())
                labels.push_back(label);
            call.resolve(labels);
        } else if (c == "activity_name" || c == "scene_identifier" || c == "theme" || c == "current_monitor" || c == "primary_monitor"
            || c == "monitor_from_point") {
            call.resolve(nullptr);
        } else if (c == "available_monitors") {
            call.resolve(Json::array());
        } else if (c == "cursor_position") {
            call.resolve(Json::object({ { "x", 0 }, { "y", 0 } }));
        } else {
            // Every command still unmatched needs the window's state, so the lookup happens once
            // before the final dispatch.
            std::optional<platform::WindowState> state = host.window_state(call.window);
            if (!state) {
                call.reject("window not found");
                return true;
            }
            // Sizes and positions are multiplied by the scale: an inner size of 800 by 600 at
            // scale 2 is answered as 1600 by 1200.
            int const scale = state->scale_factor;
            auto size = [&](int w, int h) { return Json::object({ { "width", w * scale }, { "height", h * scale } }); };
            auto position = [&](int x, int y) { return Json::object({ { "x", x * scale }, { "y", y * scale } }); };
            if (c == "is_maximized")
                call.resolve(state->maximized);
            else if (c == "is_minimized")
                call.resolve(state->minimized);
            else if (c == "is_focused")
                call.resolve(state->focused);
            else if (c == "is_visible")
                call.resolve(state->visible);
            else if (c == "is_fullscreen")
                call.resolve(state->fullscreen);
            else if (c == "is_decorated")
                call.resolve(state->decorated);
            else if (c == "is_resizable")
                call.resolve(state->resizable);
            else if (c == "is_enabled" || c == "is_closable" || c == "is_maximizable" || c == "is_minimizable")
                call.resolve(true);
            else if (c == "is_always_on_top")
                call.resolve(false);
            else if (c == "title")
                call.resolve(state->title);
            else if (c == "scale_factor")
                call.resolve(scale);
            else if (c == "inner_size")
                call.resolve(size(state->inner_width, state->inner_height));
            else if (c == "outer_size")
                call.resolve(size(state->width, state->height));
            else if (c == "inner_position")
                call.resolve(position(state->inner_x, state->inner_y));
            else if (c == "outer_position")
                call.resolve(position(state->x, state->y));
            else
                return false;
        }
        return true;
    }

private:
    Shell& m_shell;
};

// Resolves named base directories and does lexical path work with std::filesystem; nothing here
// touches the disk except current_path.
class PathPlugin final : public Plugin {
public:
    explicit PathPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "path"; }
    bool handle(PluginCall const& call) override
    {
        namespace fs = std::filesystem;
        std::string_view const c = call.command;
        if (c == "resolve_directory") {
            std::optional<std::string> directory = call.text("directory");
            if (!directory) {
                call.reject_missing("directory");
                return true;
            }
            // A non-empty temp_dir_refusal text becomes the rejection for the temp directory,
            // before any lookup.
            if (*directory == "temp" && !m_shell.paths().temp_dir_refusal.empty()) {
                call.reject(m_shell.paths().temp_dir_refusal);
                return true;
            }
            std::optional<fs::path> base = directory_of(*directory);
            if (!base) {
                call.reject("unknown directory " + *directory);
                return true;
            }
            fs::path result = *base;
            // An absent or empty path returns the base itself; otherwise the path is appended and
            // normalized, so base /home/u with "../x" gives /home/x.
            if (std::optional<std::string> relative = call.text("path"); relative && !relative->empty())
                result /= *relative;
            call.resolve(result.lexically_normal().string());
            return true;
        }
        if (c == "join" || c == "resolve") {
            Json const& parts = call.value("paths");
            if (!parts.is_array()) {
                call.reject_missing("paths");
                return true;
            }
            // resolve starts from the working directory and join from nothing: join of "a", ".."
            // and "b" normalizes to "b".
            fs::path joined = c == "resolve" ? fs::current_path() : fs::path();
            for (Json const& part : parts) {
                if (!part.is_string()) {
                    call.reject("invalid type: expected a list of strings");
                    return true;
                }
                // Standard path appending means an absolute part replaces everything joined so
                // far.
                joined /= part.get<std::string>();
            }
            call.resolve(joined.lexically_normal().string());
            return true;
        }
        // Every remaining command reads path; when it is missing, only the five known commands
        // reject, and others fall through as not handled.
        std::optional<std::string> text = call.text("path");
        if (!text) {
            if (c == "normalize" || c == "dirname" || c == "basename" || c == "extname" || c == "is_absolute") {
                call.reject_missing("path");
                return true;
            }
            return false;
        }
        fs::path const path(*text);
        if (c == "normalize") {
            call.resolve(path.lexically_normal().string());
        } else if (c == "dirname") {
            // A bare name such as "file.txt" has an empty parent and is rejected; "a/b.txt" gives
            // "a".
            fs::path const parent = path.lexically_normal().parent_path();
            if (parent.empty())
                call.reject("path has no parent");
            else
                call.resolve(parent.string());
        } else if (c == "basename") {
            std::string name = path.lexically_normal().filename().string();
            // The suffix is cut only on an exact match at the end: "report.tar.gz" with ".gz"
            // gives "report.tar", and a suffix longer than the name is ignored.
            if (std::optional<std::string> ext = call.text("ext"); ext && name.size() >= ext->size() && name.compare(name.size() - ext->size(), ext->size(), *ext) == 0)
                name.resize(name.size() - ext->size());
            call.resolve(name);
        } else if (c == "extname") {
            // The leading dot is dropped, so "archive.tar.gz" gives "gz"; a name like ".bashrc"
            // has no extension under std::filesystem and is rejected.
            std::string const ext = path.extension().string();
            if (ext.empty())
                call.reject("path has no extension");
            else
                call.resolve(ext.substr(1));
        } else if (c == "is_absolute") {
            call.resolve(path.is_absolute());
        } else {
            return false;
        }
        return true;
    }

private:
    // Maps a directory name to a ShellPaths entry: appData and appLocalData share data_dir, appLog
    // is "logs" under cache_dir, and any other name yields nullopt.
    std::optional<std::filesystem::path> directory_of(std::string const& directory) const
    {
        ShellPaths const& paths = m_shell.paths();
        if (directory == "appData" || directory == "appLocalData")
            return paths.data_dir;
        if (directory == "appConfig")
            return paths.config_dir;
        if (directory == "appCache")
            return paths.cache_dir;
        if (directory == "appLog")
            return paths.cache_dir / "logs";
        if (directory == "temp")
            return paths.temp_dir;
        if (directory == "home")
            return paths.home_dir;
        if (directory == "download")
            return paths.download_dir;
        if (directory == "document")
            return paths.document_dir;
        if (directory == "resource")
            return paths.resource_dir;
        return std::nullopt;
    }

    Shell& m_shell;
};

// Store files are read and written on one serial queue of their own, so that
// calls keep their order and a flush to disk never holds up the windows.
class StorePlugin final : public Plugin {
public:
    // The registry is rooted at the shell's data directory.
    explicit StorePlugin(Shell& shell)
        : m_registry(shell.paths().data_dir)
    {
    }
    std::string_view name() const override { return "store"; }
    bool handle(PluginCall const& call) override
    {
        // Unknown commands are refused here, before any queue exists, so they never reach run().
        static constexpr std::string_view known[] = { "load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys", "values", "entries", "length", "save", "reload" };
        if (std::find(std::begin(known), std::end(known), call.command) == std::end(known))
            return false;
        // The one-thread queue is created on the first known command; every later call goes
        // through it in the order handle() received it.
        if (!m_queue)
            m_queue = std::make_unique<WorkQueue>("tovrelin-store", 1);
        // The call is copied into the task and answered later from the queue thread; handle()
        // returns true before the store is touched.
        m_queue->post([this, call] { run(call); });
        return true;
    }

private:
    // Runs on the store queue. load and get_store work by path, and every other command needs the
    // numeric rid of an open store.
    void run(PluginCall const& call)
    {
        std::string_view const c = call.command;
        // get_store only looks up a path that is already open and answers null when there is none;
        // load opens the path with options.
        if (c == "load" || c == "get_store") {
            std::optional<std::string> path = call.text("path");
            if (!path)
                return call.reject_missing("path");
            if (c == "get_store") {
                std::optional<std::uint32_t> rid = m_registry.find(*path);
                return rid ? call.resolve(*rid) : call.resolve(nullptr);
            }
            Json const& options = call.value("options");
            // Missing or non-object options give empty defaults and auto-save off.
            Json defaults = options.is_object() && options.contains("defaults") ? options["defaults"] : Json::object();
            bool const auto_save = options.is_object() && options.value("autoSave", false);
            Result<std::uint32_t, std::string> rid = m_registry.load(*path, defaults, auto_save);
            return rid ? call.resolve(*rid) : call.reject(rid.error());
        }
        Json const& rid_value = call.value("rid");
        // A rid that is not an unsigned number, or that names no open store, is rejected the same
        // way.
        StoreRegistry::Store* store = rid_value.is_number_unsigned() ? m_registry.get(rid_value.get<std::uint32_t>()) : nullptr;
        if (!store)
            return call.reject("store not found: the resource id is not an open store");
        std::uint32_t const rid = rid_value.get<std::uint32_t>();
        StoreValues& values = store->values;
        std::optional<std::string> key = call.text("key");
        bool changed = false;
        // Only these four commands need a key; the rest ignore it.
        if (c == "get" || c == "set" || c == "has" || c == "delete") {
            if (!key)
                return call.reject_missing("key");
        }
        if (c == "get") {
            std::optional<std::string_view> text = values.text(*key);
            // Answers a two-element JSON array of the stored text and a found flag: a stored 5
            // gives "[5,true]", an absent key gives "[null,false]".
            call.resolve_text(text ? "[" + std::string(*text) + ",true]" : "[null,false]");
        } else if (c == "set") {
            values.set(*key, call.value("value"));
            changed = true;
            call.resolve(nullptr);
        } else if (c == "has") {
            call.resolve(values.contains(*key));
        } else if (c == "delete") {
            bool const removed = values.erase(*key);
            // Only an actual removal counts as a change, so deleting an absent key never triggers
            // auto-save.
            changed = removed;
            call.resolve(removed);
        } else if (c == "clear") {
            values = StoreValues();
            changed = true;
            call.resolve(nullptr);
        } else if (c == "reset") {
            // reset replaces the values with a copy of the defaults given at load.
            values = store->defaults;
            changed = true;
            call.resolve(nullptr);
        } else if (c == "keys") {
            call.resolve_text(values.keys_text());
        } else if (c == "values") {
            call.resolve_text(values.values_text());
        } else if (c == "entries") {
            call.resolve_text(values.entries_text());
        } else if (c == "length") {
            call.resolve(values.size());
        } else if (c == "save") {
            // save and reload return here, so the auto-save step below never runs for them.
            Result<void, std::string> saved = m_registry.save(rid);
            return saved ? call.resolve(nullptr) : call.reject(saved.error());
        } else if (c == "reload") {
            Result<void, std::string> reloaded = m_registry.reload(rid);
            return reloaded ? call.resolve(nullptr) : call.reject(reloaded.error());
        }
        // Auto-save follows each changing command; its result is dropped because the call has
        // already been answered.
        if (changed && store->auto_save)
            (void)m_registry.save(rid);
    }

    StoreRegistry m_registry;
    std::unique_ptr<WorkQueue> m_queue;
};

class ProcessPlugin final : public Plugin {
public:
    explicit ProcessPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "process"; }
    // Handles only restart. Without launch arguments, the launcher path alone becomes the argument
    // list.
    bool handle(PluginCall const& call) override
    {
        if (call.command != "restart")
            return false;
        std::vector<std::string> arguments = m_shell.launch_arguments();
        if (arguments.empty())
            arguments.push_back(m_shell.paths().launcher.string());
        // The single-instance hold is released before the process restart is attempted.
        m_shell.host().release_single_instance();
        // The installation's own path: after an update it names the new
        // version, where the running image is still the old one.
        call.reject(platform::restart_process(m_shell.paths().launcher, arguments));
        return true;
    }

private:
    Shell& m_shell;
};

class DeepLinkPlugin final : public Plugin {
public:
    explicit DeepLinkPlugin(Shell& shell)
        : m_shell(shell)
    {
        // Each later set of deep-link arguments is scanned, and an event is emitted only when at
        // least one argument matches.
        shell.on_deep_link_arguments([this](std::vector<std::string> const& arguments) {
            Json links = links_in(arguments);
            if (!links.empty())
                m_shell.emit("deep-link://new-url", links);
        });
    }
    std::string_view name() const override { return "deep-link"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command != "get_current")
            return false;
        Json links = links_in(m_shell.launch_arguments());
        // No matching arguments gives null rather than an empty list.
        call.resolve(links.empty() ? Json(nullptr) : links);
        return true;
    }

private:
    Json links_in(std::vector<std::string> const& arguments) const
    {
        Json links = Json::array();
        for (std::string const& argument : arguments) {
            std::size_t const colon = argument.find(':');
            if (colon == std::string::npos)
                continue;
            std::string scheme = argument.substr(0, colon);
            for (char& ch : scheme)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            for (std::string const& ours : m_shell.context().config.deep_link_schemes) {
                if (scheme == ours)
                    links.push_back(argument);
            }
        }
        return links;
    }

    Shell& m_shell;
};

// Registers the name but takes no command; every call returns false.
class GlobalShortcutPlugin final : public Plugin {
public:
    std::string_view name() const override { return "global-shortcut"; }
    bool handle(PluginCall const&) override { return false; }
};

}

// Each factory wraps one plugin class.
std::unique_ptr<Plugin> make_app_plugin(Shell& shell) { return std::make_unique<AppPlugin>(shell); }
std::unique_ptr<Plugin> make_event_plugin(Shell& shell) { return std::make_unique<EventPlugin>(shell); }
std::unique_ptr<Plugin> make_window_plugin(Shell& shell) { return std::make_unique<WindowPlugin>(shell); }
std::unique_ptr<Plugin> make_path_plugin(Shell& shell) { return std::make_unique<PathPlugin>(shell); }
std::unique_ptr<Plugin> make_store_plugin(Shell& shell) { return std::make_unique<StorePlugin>(shell); }
std::unique_ptr<Plugin> make_process_plugin(Shell& shell) { return std::make_unique<ProcessPlugin>(shell); }
std::unique_ptr<Plugin> make_deep_link_plugin(Shell& shell) { return std::make_unique<DeepLinkPlugin>(shell); }
std::unique_ptr<Plugin> make_global_shortcut_plugin(Shell&) { return std::make_unique<GlobalShortcutPlugin>(); }

}
