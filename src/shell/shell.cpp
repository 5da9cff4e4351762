/*
 * Connects the webview host to the rest of the program. It serves the page assets and the IPC
 * scheme, and routes each call either to a named plug-in after an access check or to the command
 * dispatcher. Events are turned into scripts posted to windows, and the same events also reach
 * native listeners. It also manages windows, the overlay's position, downloads and links opened
 * outside. attach must come first, because m_host and m_dispatcher are dereferenced without
 * checks. A call arrives in serve_ipc, its body is read on a CallReaders thread, and route_call
 * then runs on the host thread through post.
 */
#include "shell/shell.h"

#include "app/log.h"
#include "shell/asset_server.h"
#include "shell/call_reader.h"
#include "shell/download_saving.h"
#include "platform/safe_files.h"

#include <cstdio>

namespace tovrelin::shell {

namespace {

// Used both as the only origin allowed by CORS and as the base of window URLs: a configured url
// "index.html" becomes asset_origin + "/index.html".
std::string const own_origin = asset_origin;
std::string const own_page_prefix = std::string(asset_origin) + "/";
// Bodies read at once: each costs about twice its size in memory while it is
// read, so a few large ones at a time.
constexpr std::size_t call_reading_threads = 3;

// A successful reply gives 200 and any other gives 400. A byte reply is sent as an octet stream;
// otherwise the JSON text is copied into the body.
platform::SchemeResponse to_response(Reply const& reply)
{
    platform::SchemeResponse response;
    response.status = reply.ok ? 200 : 400;
    if (reply.bytes) {
        response.content_type = "application/octet-stream";
        response.body = *reply.bytes;
    } else {
        response.content_type = "application/json";
        response.body.assign(reply.json.begin(), reply.json.end());
    }
    response.headers.emplace_back("Access-Control-Allow-Origin", own_origin);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

std::string window_info_script(std::string const& label)
{
    // The label goes through a JSON dump, so quotes inside it stay within the string literal.
    // defineProperty with only a value makes the property read-only and non-configurable.
    return "Object.defineProperty(window,\"__tovrelinWindow\",{value:Object.freeze({label:" + Json(label).dump() + "})});";
}

}

Shell::Shell(AppContext const& context, ShellPaths paths, Runtime& runtime, SetupSteps setup)
    : m_context(context)
    , m_paths(std::move(paths))
    , m_runtime(runtime)
    , m_setup(std::move(setup))
{
}

Shell::~Shell() = default;

// Stores the pointers without taking ownership; both objects must outlive the shell's use of them.
void Shell::attach(platform::WebviewHost& host, CommandDispatcher& dispatcher)
{
    m_host = &host;
    m_dispatcher = &dispatcher;
}

void Shell::add_plugin(std::unique_ptr<Plugin> plugin)
{
    std::string name(plugin->name());
    // Keyed by name; a later plug-in with the same name replaces the earlier one.
    m_plugins[name] = std::move(plugin);
}

void Shell::add_test_plugin(std::unique_ptr<Plugin> plugin)
{
    std::string name(plugin->name());
    // Test plug-ins take precedence over real ones, but only for calls from the own page, and they
    // skip the access check in route_plugin.
    m_test_plugins[name] = std::move(plugin);
}

// Accepts ASCII letters, digits, '-', '/', ':' and '_'. "download-finished" passes, while "a b"
// and "" do not.
bool Shell::valid_event_name(std::string_view event)
{
    if (event.empty())
        return false;
    for (char c : event) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string Shell::event_script(std::string_view event, std::uint64_t id, std::string const& payload_json)
{
    // The payload is inserted as already-written JSON text. The guard makes a page without the
    // shell script ignore the event.
    return "window.__tovrelinShell&&window.__tovrelinShell.receive({\"event\":" + Json(std::string(event)).dump() + ",\"id\":" + std::to_string(id)
        + ",\"payload\":" + payload_json + "})";
}

void Shell::emit(std::string_view event, Json const& payload)
{
    // An invalid name is dropped silently. An empty window means every window plus the native
    // listeners.
    if (!valid_event_name(event))
        return;
    deliver({}, std::string(event), payload);
}

void Shell::emit_to(std::string const& window, std::string_view event, Json const& payload)
{
    // Reaches only that window; native listeners are not called for a targeted event.
    if (!valid_event_name(event))
        return;
    deliver(window, std::string(event), payload);
}

void Shell::listen_native(std::string event, NativeListener listener)
{
    std::lock_guard lock(m_listener_mutex);
    // A multimap, so several listeners may share one event. Equal keys keep their insertion order.
    m_native_listeners.emplace(std::move(event), std::move(listener));
}

void Shell::deliver(std::string const& only_window, std::string event, Json payload)
{
    std::string text;
    try {
        // Serialising here, on the caller's thread, lets a payload that cannot be written drop the
        // event before anything is posted.
        text = payload.dump();
    } catch (std::exception const&) {
        return; // a payload that cannot be written is dropped with its event
    }
    std::uint64_t const id = m_next_event_id.fetch_add(1);
    // Scripts are evaluated on the host thread. Ids come from an atomic counter, so calls from
    // several threads never share one.
    m_host->post([this, only_window, event = std::move(event), payload = std::move(payload), text = std::move(text), id] {
        std::string const script = event_script(event, id, text);
        for (std::string const& label : m_host->window_labels()) {
            if (only_window.empty() || only_window == label)
                m_host->evaluate_script(label, script);
        }
        if (!only_window.empty())
            return;
        // Listeners are copied under the lock and called outside it. Because listen_native takes
        // the same non-recursive mutex, a listener may register another one without deadlocking.
        std::vector<NativeListener> listeners;
        {
            std::lock_guard lock(m_listener_mutex);
            auto [begin, end] = m_native_listeners.equal_range(event);
            for (auto it = begin; it != end; ++it)
                listeners.push_back(it->second);
        }
        for (auto const& listener : listeners)
            listener(event, payload);
    });
}

// Returns false, with error filled in by the host, when the window cannot be made. The start
// script exposes the label to the page.
bool Shell::create_window(WindowConfig const& window, std::string& error)
{
    platform::WindowOptions options;
    options.label = window.label;
    options.url = own_page_prefix + window.url;
    options.title = window.title;
    options.width = window.width;
    options.height = window.height;
    options.min_width = window.min_width;
    options.min_height = window.min_height;
    options.decorated = window.decorations;
    options.resizable = window.resizable;
    options.visible = window.visible;
    options.focus = window.focus;
    options.focusable = window.focusable;
    options.skip_taskbar = window.skip_taskbar;
    options.always_on_top = window.always_on_top;
    options.transparent = window.transparent;
    options.all_workspaces = window.all_workspaces;
    options.icon_png = m_context.window_icon_png;
    options.document_start_script = window_info_script(window.label);
    return m_host->create_window(options, error);
}

void Shell::show_main_window()
{
    // Recreates main from the first configured window when it has been closed, then shows,
    // unminimises and focuses it, in that order.
    m_host->post([this] {
        if (!m_host->has_window("main")) {
            // Closing main while the overlay keeps the program running must
            // not leave the tray and a second launch with nothing to show.
            std::string error;
            if (!create_window(m_context.config.windows.front(), error)) {
                log_line("shell", "cannot create the main window again: " + error);
                return;
            }
        }
        m_host->window_op("main", platform::WindowOp::Show);
        m_host->window_op("main", platform::WindowOp::Unminimize);
        m_host->window_op("main", platform::WindowOp::Focus);
    });
}

void Shell::focus_main_window_on_second_launch(std::vector<std::string> const& arguments)
{
    if (m_deep_link_arguments)
        m_deep_link_arguments(arguments);
    show_main_window();
}

// The config must list at least one window; the first one is the main window.
int Shell::command_line(std::vector<std::string> const& arguments, std::string const& working_folder, bool remote)
{
    (void)working_folder; // handed over by a second launch; not read
    // A second launch only forwards its arguments and shows main; it creates nothing and runs no
    // setup.
    if (remote) {
        focus_main_window_on_second_launch(arguments);
        return 0;
    }
    m_launch_arguments = arguments;
    std::string error;
    if (!create_window(m_context.config.windows.front(), error)) {
        std::fprintf(stderr, "Tovrelin n'a pas pu démarrer: %s\n", error.c_str());
        return 101;
    }
    // Setup runs after main exists, so the overlay check below sees only windows created by then.
    // Either failure gives exit code 101.
    Result<void> setup = setup_app();
    if (!setup) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().message.c_str());
        return 101;
    }
    return 0;
}

Result<void> Shell::setup_app()
{
    // What a whole-or-nothing write killed half-way left in the folders the
    // shell and its plug-ins write to; only the running instance sweeps, so
    // a second launch never takes a file that is being written.
    for (std::filesystem::path const& folder : { m_paths.data_dir, m_paths.data_dir / "Halvenor", m_paths.config_dir, m_paths.autostart_dir })
        platform::remove_leftover_temporaries(folder);
    // A failed sweep of meeting files stops setup before the tray is built.
    if (Result<void> swept = m_setup.sweep_meeting_temp_files(); !swept)
        return swept;
    // Tidying runs on a blocking thread and is not awaited.
    m_runtime.spawn_blocking(m_setup.tidy_installation);
    if (Result<void> tray = m_setup.build_tray_icon(); !tray)
        return tray;
    // The overlay is made non-focusable, kept off the taskbar and has its moves saved.
    if (m_host->has_window("overlay")) {
        m_host->window_op("overlay", platform::WindowOp::SetNotFocusable);
        m_host->window_op("overlay", platform::WindowOp::SetSkipTaskbar);
        m_overlay_watched = true;
    }
    return {};
}

void Shell::watch_overlay_moves()
{
    if (m_host->has_window("overlay"))
        m_overlay_watched = true;
}

void Shell::window_moved(std::string const& window)
{
    // Saves only overlay moves, and only while watched; window_closed turns watching off until
    // watch_overlay_moves or setup turns it on again.
    if (window == "overlay" && m_overlay_watched)
        m_setup.save_overlay_position();
}

void Shell::on_page_loaded(std::string window, std::function<void()> handler)
{
    std::lock_guard lock(m_listener_mutex);
    m_page_loaded.emplace(std::move(window), std::move(handler));
}

// Handlers stay registered, so they run again on every later load of that window. They are copied
// under the lock and run outside it, as in deliver.
void Shell::page_loaded(std::string const& window)
{
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(m_listener_mutex);
        auto [begin, end] = m_page_loaded.equal_range(window);
        for (auto it = begin; it != end; ++it)
            handlers.push_back(it->second);
    }
    for (auto const& handler : handlers)
        handler();
}

void Shell::window_closed(std::string const& window)
{
    if (window == "overlay")
        m_overlay_watched = false;
}

// Returns the temporary path for the webview to write into. On failure it tells the window at once
// with a null path and the error, and returns nullopt.
std::optional<std::string> Shell::download_destination(std::string const& window, std::string const& suggested_name)
{
    auto temporary = download_temporary_path(m_paths.download_dir, download_file_name(suggested_name));
    if (!temporary) {
        emit_to(window, "download-finished", Json { { "name", suggested_name }, { "path", nullptr }, { "error", temporary.error().text } });
        return std::nullopt;
    }
    return temporary->string();
}

void Shell::download_finished(std::string const& window, std::string const& suggested_name, std::string const& destination, std::string const& failure)
{
    Json outcome { { "name", suggested_name }, { "path", nullptr } };
    if (failure.empty()) {
        // The name is derived again from the suggested name, as in download_destination, and the
        // temporary file is given it, or the first free "name (n)".
        auto published = publish_download(destination, m_paths.download_dir, download_file_name(suggested_name));
        if (published)
            outcome["path"] = published->string();
        else
            outcome["error"] = published.error().text;
    } else {
        outcome["error"] = failure;
    }
    // Any failure, whether of the download or of publishing, removes the temporary file. Errors
    // from removing it are ignored, and the window is told in every case.
    if (outcome["path"].is_null()) {
        std::error_code ec;
        std::filesystem::remove(destination, ec);
    }
    emit_to(window, "download-finished", outcome);
}

void Shell::serve_asset(platform::SchemeRequest request, platform::SchemeReply reply)
{
    AssetResponse asset = serve_asset_path(request.path);
    platform::SchemeResponse response;
    response.status = asset.status;
    response.content_type = asset.content_type;
    response.headers = std::move(asset.headers);
    response.body = std::move(asset.body);
    reply(std::move(response));
}

AssetResponse Shell::serve_asset_path(std::string const& path) const
{
    return shell::serve_asset(m_context.assets, m_context.config.security_policy, path);
}

// Acts only when a new window is asked for or Ctrl/Shift is held. The prefix test is
// case-sensitive, so "HTTPS:" is not taken. Returns whether the opener took the command.
bool Shell::open_link(std::string const& window, std::string const& uri, bool new_window, bool ctrl_or_shift)
{
    (void)window;
    if (!new_window && !ctrl_or_shift)
        return false;
    std::string_view const schemes[] = { "http:", "https:", "mailto:", "tel:" };
    bool qualifies = false;
    for (std::string_view scheme : schemes)
        qualifies = qualifies || uri.rfind(scheme, 0) == 0;
    if (!qualifies)
        return false;
    auto opener = m_plugins.find("opener");
    if (opener == m_plugins.end())
        return false;
    PluginCall call;
    call.command = "open_url";
    call.args = std::make_shared<Json const>(Json::object({ { "url", uri } }));
    call.window = window;
    // Access is checked as for the main window's own page. The responder discards the reply, since
    // no page waits for it.
    call.access = m_context.access.check("plugin:opener|open_url", Caller { "main", true }).value_or(ResolvedAccess {});
    call.responder = std::make_shared<Responder>([](Reply const&) {});
    return opener->second->handle(call);
}

void Shell::serve_ipc(platform::SchemeRequest request, platform::SchemeReply reply)
{
    std::string const origin = header_value(request.headers, "Origin");
    // Only a preflight from the own origin gets the CORS headers with 204; any other origin gets
    // 403.
    if (request.method == "OPTIONS") {
        platform::SchemeResponse preflight;
        preflight.status = 204;
        if (origin == own_origin) {
            preflight.headers = {
                { "Access-Control-Allow-Origin", own_origin },
                { "Access-Control-Allow-Methods", "POST" },
                { "Access-Control-Allow-Headers", "Content-Type" },
            };
        } else {
            preflight.status = 403;
        }
        reply(std::move(preflight));
        return;
    }
    // The path minus its leading '/' is percent-decoded: "/plugin%3Aopener%7Copen_url" gives
    // "plugin:opener|open_url".
    std::string name = percent_decode(request.path.empty() ? std::string_view {} : std::string_view(request.path).substr(1));
    auto responder = std::make_shared<Responder>([reply](Reply const& answer) { reply(to_response(answer)); });
    if (std::optional<CallRefusal> refused = check_call_envelope(request, name, own_origin)) {
        platform::SchemeResponse response = to_response(reject_with_text(refused->text));
        response.status = refused->status;
        reply(std::move(response));
        return;
    }
    BodyKind const kind = *body_kind_of(header_value(request.headers, "Content-Type"));
    // A body over the cap is refused before any reading thread is used.
    if (request.body_over_cap) {
        CallRefusal const refused = body_over_limit(name);
        platform::SchemeResponse response = to_response(refused.error ? reject_with_error(*refused.error) : reject_with_text(refused.text));
        response.status = refused.status;
        reply(std::move(response));
        return;
    }
    // Bodies are read on threads of their own, so that none holds up the
    // windows or a call read beside it; each call comes back here, after
    // every earlier call of its window, to be routed as before.
    if (!m_call_readers)
        m_call_readers = std::make_unique<CallReaders>(call_reading_threads, [this](std::function<void()> work) { m_host->post(std::move(work)); });
    std::string const window = request.window;
    auto refuse = [reply](CallRefusal const& refused) {
        platform::SchemeResponse response = to_response(refused.error ? reject_with_error(*refused.error) : reject_with_text(refused.text));
        response.status = refused.status;
        reply(std::move(response));
    };
    // The work runs on a reader thread and returns what the host thread runs next: either the
    // refusal or route_call. The last callback answers 500 in its place.
    m_call_readers->read(
        window,
        [this, kind, name = std::move(name), request = std::move(request), responder, refuse]() mutable -> std::function<void()> {
            auto payload = std::make_shared<Result<Payload, CallRefusal>>(read_call_payload(kind, std::move(request.body), false, name));
            if (!*payload)
                return [refuse, payload] { refuse(payload->error()); };
            return [this, name = std::move(name), request = std::move(request), responder, payload]() mutable {
                route_call(std::move(name), std::move(**payload), request, responder);
            };
        },
        [refuse] { refuse(CallRefusal { 500, "the call's body could not be read" }); });
}

void Shell::route_call(std::string name, Payload payload, platform::SchemeRequest const& request, std::shared_ptr<Responder> responder)
{
    // "plugin:" names always go to route_plugin as calls from the own page.
    if (name.rfind("plugin:", 0) == 0) {
        route_plugin(name, std::move(payload), request, responder, true);
        return;
    }
    // The overlay's page draws events and starts drags; it needs none of the
    // program's commands, so a page there cannot drive the dictation.
    if (request.window == "overlay") {
        responder->respond(reject_with_text(IpcAccessTables::refusal_text(name)));
        return;
    }
    m_dispatcher->dispatch(CommandCall { std::move(name), std::move(payload), request.window, responder });
}

// Stops the reader threads, if any call has started them.
void Shell::stop()
{
    if (m_call_readers)
        m_call_readers->stop();
}

void Shell::route_plugin(std::string const& key, Payload payload, platform::SchemeRequest const& request, std::shared_ptr<Responder> responder, bool own_page)
{
    // "plugin:opener|open_url" splits into plugin "opener" and command "open_url". Without a '|',
    // the command is empty.
    std::string_view rest = std::string_view(key).substr(std::string_view("plugin:").size());
    std::size_t const bar = rest.find('|');
    std::string const plugin_name(rest.substr(0, bar));
    std::string const command(bar == std::string_view::npos ? std::string_view {} : rest.substr(bar + 1));

    PluginCall call;
    call.command = command;
    call.window = request.window;
    call.responder = responder;
    // Only a JSON object becomes the arguments; anything else leaves the default {}.
    if (Json* object = std::get_if<Json>(&payload); object && object->is_object())
        call.args = std::make_shared<Json const>(std::move(*object));

    auto test_plugin = m_test_plugins.find(plugin_name);
    if (test_plugin != m_test_plugins.end() && own_page) {
        if (!test_plugin->second->handle(call))
            responder->respond(reject_with_text("Command " + key + " not found"));
        return;
    }
    // The check is keyed by the full name and the calling window. A refusal answers with the
    // access tables' text.
    std::optional<ResolvedAccess> access = m_context.access.check(key, Caller { request.window, own_page });
    if (!access) {
        responder->respond(reject_with_text(IpcAccessTables::refusal_text(key)));
        return;
    }
    call.access = *access;
    auto plugin = m_plugins.find(plugin_name);
    try {
        // An unknown plug-in and an unknown command get the same "not found" answer. An exception
        // thrown by handle becomes a rejection carrying its message.
        if (plugin == m_plugins.end() || !plugin->second->handle(call))
            responder->respond(reject_with_text("Command " + key + " not found"));
    } catch (std::exception const& e) {
        responder->respond(reject_with_text(e.what()));
    }
}

}
