#pragma once

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "app/runtime.h"
#include "app/work_queue.h"
#include "platform/webview_host.h"
#include "shell/app_context.h"
#include "shell/call_readers.h"
#include "shell/plugin.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovrelin::shell {

// Folders the shell resolves for the pages and its plug-ins.
struct ShellPaths {
    std::filesystem::path data_dir;      // $XDG_DATA_HOME/ai.tovrelin.desktop
    std::filesystem::path config_dir;    // $XDG_CONFIG_HOME/ai.tovrelin.desktop
    std::filesystem::path cache_dir;     // $XDG_CACHE_HOME/ai.tovrelin.desktop
    std::filesystem::path autostart_dir; // $XDG_CONFIG_HOME/autostart
    std::filesystem::path temp_dir;
    // Why temp_dir may not be used (another owner, a link, a mode open to
    // others); empty when it may.
    std::string temp_dir_refusal;
    std::filesystem::path home_dir;
    std::filesystem::path download_dir;
    std::filesystem::path document_dir;
    std::filesystem::path resource_dir;
    std::filesystem::path executable; // resolved
    // What starts this program again: the installation's link when it runs
    // from one, else the executable.
    std::filesystem::path launcher;
};

// The set-up step's calls into other features; until they exist each succeeds.
struct SetupSteps {
    std::function<Result<void>()> sweep_meeting_temp_files = [] { return Result<void>(); };
    std::function<Result<void>()> build_tray_icon = [] { return Result<void>(); };
    std::function<void()> save_overlay_position = [] {};
    // Run on the blocking pool once this instance is the running one.
    std::function<void()> tidy_installation = [] {};
};

using NativeListener = std::function<void(std::string const& event, Json const& payload)>;

// Our webview application shell: routes the pages' calls, serves the
// embedded assets, carries events to the pages, owns the plug-ins.
class Shell final : public AppHandle, public platform::WebviewHostDelegate {
public:
    Shell(AppContext const& context, ShellPaths paths, Runtime& runtime, SetupSteps setup);
    ~Shell() override;

    // Before run(): the host and the dispatcher the shell talks to.
    void attach(platform::WebviewHost& host, CommandDispatcher& dispatcher);
    void add_plugin(std::unique_ptr<Plugin> plugin);
    // Test builds only: lets pages reach a plug-in the access tables do not
    // list.
    void add_test_plugin(std::unique_ptr<Plugin> plugin);
    // Main thread, once the loop has ended: no call is read from then on.
    void stop();
    // The deep-link facility's hand-over of a second launch's arguments.
    void on_deep_link_arguments(std::function<void(std::vector<std::string> const&)> handler) { m_deep_link_arguments = std::move(handler); }

    // AppHandle: any thread, never waits.
    void emit(std::string_view event, Json const& payload) override;
    void show_main_window() override;
    // Any thread: to one window's page only.
    void emit_to(std::string const& window, std::string_view event, Json const& payload);
    // Native listeners run on the GTK thread. Any thread.
    void listen_native(std::string event, NativeListener listener);

    // GTK thread.
    bool create_window(WindowConfig const& window, std::string& error);
    // Saves the overlay's place on each of its moves from now on, until the
    // window goes.
    void watch_overlay_moves();
    void focus_main_window_on_second_launch(std::vector<std::string> const& arguments);
    platform::WebviewHost& host() { return *m_host; }
    Runtime& runtime() { return m_runtime; }
    AppContext const& context() const { return m_context; }
    ShellPaths const& paths() const { return m_paths; }
    std::vector<std::string> const& launch_arguments() const { return m_launch_arguments; }

    // WebviewHostDelegate (GTK thread).
    int command_line(std::vector<std::string> const& arguments, std::string const& working_folder, bool remote) override;
    void serve_asset(platform::SchemeRequest request, platform::SchemeReply reply) override;
    void serve_ipc(platform::SchemeRequest request, platform::SchemeReply reply) override;
    bool open_link(std::string const& window, std::string const& uri, bool new_window, bool ctrl_or_shift) override;
    void window_moved(std::string const& window) override;
    void page_loaded(std::string const& window) override;
    // Runs `handler` on the GTK thread each time the window's page has
    // loaded. Any thread.
    void on_page_loaded(std::string window, std::function<void()> handler);
    void window_closed(std::string const& window) override;
    std::optional<std::string> download_destination(std::string const& window, std::string const& suggested_name) override;
    void download_finished(std::string const& window, std::string const& suggested_name, std::string const& destination, std::string const& failure) override;

    AssetResponse serve_asset_path(std::string const& path) const;

    static bool valid_event_name(std::string_view event);
    // The script that hands one event to a page's dispatcher.
    static std::string event_script(std::string_view event, std::uint64_t id, std::string const& payload_json);

private:
    Result<void> setup_app();
    void deliver(std::string const& only_window, std::string event, Json payload);
    void route_call(std::string name, Payload payload, platform::SchemeRequest const& request, std::shared_ptr<Responder> responder);
    void route_plugin(std::string const& key, Payload payload, platform::SchemeRequest const& request, std::shared_ptr<Responder> responder, bool own_page);

    AppContext const& m_context;
    ShellPaths m_paths;
    Runtime& m_runtime;
    SetupSteps m_setup;
    platform::WebviewHost* m_host = nullptr;
    CommandDispatcher* m_dispatcher = nullptr;
    std::map<std::string, std::unique_ptr<Plugin>, std::less<>> m_plugins;
    std::map<std::string, std::unique_ptr<Plugin>, std::less<>> m_test_plugins;
    std::vector<std::string> m_launch_arguments;
    std::atomic<std::uint64_t> m_next_event_id { 1 };
    std::mutex m_listener_mutex;
    std::multimap<std::string, NativeListener, std::less<>> m_native_listeners;
    bool m_overlay_watched = false;
    // Reads call bodies off the GTK thread; made at the first call.
    std::unique_ptr<CallReaders> m_call_readers;
    std::multimap<std::string, std::function<void()>, std::less<>> m_page_loaded;
    std::function<void(std::vector<std::string> const&)> m_deep_link_arguments;
};

}
