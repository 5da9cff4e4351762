/*
 * Plugins for file and message dialogs, opening links and revealing files, and launch at login.
 * Dialog calls hand their options to the host and answer from its callback, after handle() has
 * returned. Opener calls run on the runtime's blocking pool with a shared opener. Autostart writes
 * or removes a desktop entry named after the app identifier.
 */
#include "platform/atomic_file.h"
#include "platform/opener.h"
#include "shell/plugins.h"
#include "shell/shell.h"

#include <filesystem>

namespace tovrelin::shell {

namespace {

// Builds filters from options.filters: non-object entries are skipped, non-string extensions
// dropped, and a missing name becomes empty.
std::vector<platform::FileFilter> filters_of(Json const& options)
{
    std::vector<platform::FileFilter> filters;
    if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array())
        return filters;
    for (Json const& entry : options["filters"]) {
        if (!entry.is_object())
            continue;
        platform::FileFilter filter;
        filter.name = entry.value("name", std::string());
        if (entry.contains("extensions") && entry["extensions"].is_array()) {
            for (Json const& extension : entry["extensions"]) {
                if (extension.is_string())
                    filter.extensions.push_back(extension.get<std::string>());
            }
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "dialog"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command == "open" || call.command == "save") {
            Json const& options = call.value("options");
            platform::FileDialogOptions dialog;
            dialog.save = call.command == "save";
            if (options.is_object()) {
                dialog.title = options.value("title", std::string());
                dialog.default_path = options.value("defaultPath", std::string());
                dialog.multiple = options.value("multiple", false);
                dialog.directory = options.value("directory", false);
            }
            dialog.filters = filters_of(options);
            // A save dialog is answered with one path even when multiple was asked for.
            bool const multiple = dialog.multiple && !dialog.save;
            m_shell.host().file_dialog(call.window, dialog, [call, multiple](std::optional<std::vector<std::string>> chosen) {
                // Cancelling, or choosing nothing, answers null. A single choice answers the first
                // path, and multiple answers a list.
                if (!chosen || chosen->empty())
                    return call.resolve(nullptr);
                if (!multiple)
                    return call.resolve(chosen->front());
                Json paths = Json::array();
                for (std::string const& path : *chosen)
                    paths.push_back(path);
                call.resolve(paths);
            });
            return true;
        }
        if (call.command == "message") {
            std::optional<std::string> message = call.text("message");
            if (!message) {
                call.reject_missing("message");
                return true;
            }
            platform::MessageDialogOptions dialog;
            dialog.message = *message;
            dialog.title = call.text("title").value_or("");
            std::string const kind = call.text("kind").value_or("info");
            // Unknown kinds fall back to Info; only the exact text "okCancel" adds a cancel
            // button.
            dialog.kind = kind == "error" ? platform::MessageKind::Error : kind == "warning" ? platform::MessageKind::Warning
                                                                                             : platform::MessageKind::Info;
            dialog.with_cancel = call.text("buttons").value_or("ok") == "okCancel";
            dialog.ok_label = call.text("okLabel").value_or("");
            dialog.cancel_label = call.text("cancelLabel").value_or("");
            m_shell.host().message_dialog(call.window, dialog, [call](bool ok) { call.resolve(ok); });
            return true;
        }
        return false;
    }

private:
    Shell& m_shell;
};

// Opening hands work to another program and may wait on the session bus, so
// it runs on the blocking pool.
class OpenerPlugin final : public Plugin {
public:
    explicit OpenerPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "opener"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command == "open_url") {
            std::optional<std::string> url = call.text("url");
            if (!url) {
                call.reject_missing("url");
                return true;
            }
            // The URL is checked against the call's access rules before any work is spawned.
            if (!call.access.allows_url(*url)) {
                call.reject("Not allowed to open url " + *url);
                return true;
            }
            // The task copies the call, the URL and the shared opener, so it does not touch this
            // plugin once spawned.
            m_shell.runtime().spawn_blocking([call, url = *url, opener = m_opener] {
                auto opened = opener->open_uri(url);
                opened ? call.resolve(nullptr) : call.reject(opened.error());
            });
            return true;
        }
        if (call.command == "reveal_item_in_dir") {
            std::optional<std::string> path = call.text("path");
            if (!path) {
                call.reject_missing("path");
                return true;
            }
            m_shell.runtime().spawn_blocking([call, path = *path, opener = m_opener] {
                std::error_code ec;
                // Existence is checked on the pool thread; a filesystem error counts as not found.
                if (!std::filesystem::exists(path, ec))
                    return call.reject("path not found: " + path);
                auto shown = opener->reveal(path);
                shown ? call.resolve(nullptr) : call.reject(shown.error());
            });
            return true;
        }
        return false;
    }

private:
    Shell& m_shell;
    // Shared with the blocking tasks, which may outlive a plugin table torn down first.
    std::shared_ptr<platform::Opener> m_opener = platform::make_desktop_opener();
};

// Launch at login is an XDG autostart entry that starts the program with no
// extra arguments.
class AutostartPlugin final : public Plugin {
public:
    explicit AutostartPlugin(Shell& shell)
        : m_shell(shell)
    {
    }
    std::string_view name() const override { return "autostart"; }
    bool handle(PluginCall const& call) override
    {
        // The entry is named after the app identifier, so enable, disable and is_enabled all look
        // at the same file.
        std::filesystem::path const entry = m_shell.paths().autostart_dir / (m_shell.context().config.identifier + ".desktop");
        if (call.command == "enable") {
            // The launcher path is quoted in Exec and given no arguments.
            std::string const text = "[Desktop Entry]\nType=Application\nName=" + m_shell.context().config.product_name + "\nExec=\""
                + m_shell.paths().launcher.string() + "\"\nX-GNOME-Autostart-enabled=true\n";
            auto written = platform::write_file_atomically(entry, { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() });
            written ? call.resolve(nullptr) : call.reject(written.error());
        } else if (call.command == "disable") {
            std::error_code ec;
            // Removing an absent entry is not an error under std::filesystem, so disabling twice
            // resolves both times.
            std::filesystem::remove(entry, ec);
            ec ? call.reject("remove: " + ec.message()) : call.resolve(nullptr);
        } else if (call.command == "is_enabled") {
            std::error_code ec;
            // A filesystem error while checking counts as not enabled.
            call.resolve(std::filesystem::exists(entry, ec));
        } else {
            return false;
        }
        return true;
    }

private:
    Shell& m_shell;
};

}

std::unique_ptr<Plugin> make_dialog_plugin(Shell& shell) { return std::make_unique<DialogPlugin>(shell); }
std::unique_ptr<Plugin> make_opener_plugin(Shell& shell) { return std::make_unique<OpenerPlugin>(shell); }
std::unique_ptr<Plugin> make_autostart_plugin(Shell& shell) { return std::make_unique<AutostartPlugin>(shell); }

}
