/*
 * Implements WebviewHost on GTK and WebKitGTK. One GtkApplication owns every window, and each
 * window holds one web view. Windows are kept in m_windows by label and tagged with a numeric id
 * stored as object data, which signal handlers use through record_of to find their record. run
 * registers the application, hands a second launch's command line to the running instance, and
 * enters the main loop. post is how other threads reach GTK: it queues work that drain runs in one
 * idle callback. Scheme requests are answered through one-shot callables that post back to finish,
 * navigation is limited to the asset scheme, and undecorated windows get edge resizing and moves
 * from recorded presses.
 */
#include "platform/webview_host.h"

#include "platform/linux/webkit_tls_allowance.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tovrelin::platform {

namespace {

// How close to an edge of an undecorated window a press starts a resize.
constexpr int resize_border_px = 6;

// The last button press on a view, kept so that StartDragging can begin a move with that press's
// button, root coordinates and timestamp. valid is cleared after one use.
struct Press {
    guint button = 0;
    int x_root = 0;
    int y_root = 0;
    guint32 time = 0;
    bool valid = false;
};

// Per-window state. id comes from m_next_window_id and starts at 1, so 0 never names a window.
// minimized follows window-state events. last_x and last_y stay INT32_MIN until the first
// configure event.
struct WindowRecord {
    std::string label;
    std::uint64_t id = 0;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    Press last_press;
    bool minimized = false;
    bool undecorated = false;
    bool resizable = true;
    int last_x = INT32_MIN;
    int last_y = INT32_MIN;
};

std::string path_of_uri(std::string const& uri)
{
    std::size_t const scheme_end = uri.find("://");
    if (scheme_end == std::string::npos)
        return {};
    std::size_t const path_start = uri.find('/', scheme_end + 3);
    if (path_start == std::string::npos)
        return "/";
    std::size_t const path_end = uri.find_first_of("?#", path_start);
    return uri.substr(path_start, path_end == std::string::npos ? std::string::npos : path_end - path_start);
}

// Coordinates are relative to the widget. A point within 6 px of a side counts as that side, and
// corners are tested first. With width 800, x = 797 is right (797 >= 794), and with y = 2 it is
// top, so the result is NORTH_EAST. The result points into the caller's storage, or is null in the
// interior.
GdkWindowEdge const* edge_at(double x, double y, int width, int height, GdkWindowEdge& storage)
{
    bool const left = x < resize_border_px;
    bool const right = x >= width - resize_border_px;
    bool const top = y < resize_border_px;
    bool const bottom = y >= height - resize_border_px;
    if (top && left)
        storage = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right)
        storage = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left)
        storage = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right)
        storage = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (top)
        storage = GDK_WINDOW_EDGE_NORTH;
    else if (bottom)
        storage = GDK_WINDOW_EDGE_SOUTH;
    else if (left)
        storage = GDK_WINDOW_EDGE_WEST;
    else if (right)
        storage = GDK_WINDOW_EDGE_EAST;
    else
        return nullptr;
    return &storage;
}

// Gives cursor names for gdk_cursor_new_from_name. Any value not listed falls back to "default".
char const* cursor_name_for(GdkWindowEdge edge)
{
    switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
        return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
        return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
        return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
        return "se-resize";
    case GDK_WINDOW_EDGE_NORTH:
        return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH:
        return "s-resize";
    case GDK_WINDOW_EDGE_WEST:
        return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
        return "e-resize";
    }
    return "default";
}

class GtkWebviewHost final : public WebviewHost {
public:
    GtkWebviewHost(HostSettings settings, WebviewHostDelegate& delegate)
        : m_settings(std::move(settings))
        , m_delegate(delegate)
    {
    }

    ~GtkWebviewHost() override
    {
        {
            // Setting m_closed under the lock makes any later post drop its work. Removing the
            // idle source keeps drain from running on a destroyed host.
            std::lock_guard lock(m_post_mutex);
            m_closed = true;
            m_posted.clear();
        }
        if (m_idle_source)
            g_source_remove(m_idle_source);
        if (m_context)
            g_object_unref(m_context);
        if (m_app)
            g_object_unref(m_app);
    }

    int run(std::vector<std::string> const& arguments) override
    {
        // HANDLES_COMMAND_LINE routes both local and forwarded command lines through the
        // command-line signal.
        m_app = gtk_application_new(m_settings.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
        g_signal_connect(m_app, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
            return static_cast<GtkWebviewHost*>(self)->on_command_line(line);
        }),
            this);

        GError* error = nullptr;
        // Registration decides whether this process is the primary instance or a remote one.
        // Failure exits with 101.
        if (!g_application_register(G_APPLICATION(m_app), nullptr, &error)) {
            std::fprintf(stderr, "Tovrelin n'a pas pu démarrer: %s\n", error ? error->message : "registration failed");
            g_clear_error(&error);
            return 101;
        }
        // A second launch hands its command line over and ends; it waits at
        // most 10 seconds for the running instance to take it.
        std::jthread watchdog;
        if (g_application_get_is_remote(G_APPLICATION(m_app))) {
            // Ends startup feedback for the launch, since this process opens no window.
            gdk_notify_startup_complete();
            watchdog = std::jthread([](std::stop_token stop) {
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock(mutex);
                // The predicate is never true, so the wait returns false either after 10 s or on a
                // stop request. Only the timeout case ends the process with _Exit(0), skipping
                // destructors.
                if (!wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; }))
                    if (!stop.stop_requested())
                        std::_Exit(0);
            });
        }

        // The pointers borrow from arguments, which outlives g_application_run. The list ends with
        // a null entry, as argv does.
        std::vector<char*> argv;
        for (std::string const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int const status = g_application_run(G_APPLICATION(m_app), int(arguments.size()), argv.data());
        // Stopping the watchdog once the loop has returned keeps it from ending a process that has
        // already finished its work.
        if (watchdog.joinable()) {
            watchdog.request_stop();
            watchdog.join();
        }
        // A code given to quit takes precedence over the status from g_application_run.
        return m_exit_code.value_or(status);
    }

    // May be called from any thread. However many calls arrive before drain runs, only one idle
    // source is scheduled, because drain clears m_idle_scheduled.
    void post(std::function<void()> work) override
    {
        std::lock_guard lock(m_post_mutex);
        if (m_closed)
            return;
        m_posted.push_back(std::move(work));
        if (!m_idle_scheduled) {
            m_idle_scheduled = true;
            m_idle_source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkWebviewHost::drain, this, nullptr);
        }
    }

    void quit(int exit_code) override
    {
        // Only the first code is kept. Before run there is no application yet, so only the code is
        // recorded.
        if (!m_exit_code)
            m_exit_code = exit_code;
        if (m_app)
            g_application_quit(G_APPLICATION(m_app));
    }

    // Asks the bus daemon to drop the well-known name equal to the application id, so that a new
    // primary can take it. The call times out after 2000 ms and its reply is discarded; the flush
    // sends any queued messages.
    void release_single_instance() override
    {
        if (!m_app)
            return;
        GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_app));
        if (!bus)
            return;
        // Synchronous, so the name is free before the next start asks for it.
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", m_settings.application_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }

    bool create_window(WindowOptions const& options, std::string& error) override
    {
        // Labels are unique. A duplicate fails with a message and creates nothing.
        if (m_windows.count(options.label)) {
            error = "a window labelled " + options.label + " already exists";
            return false;
        }
        // The view below needs the shared context, so it is created here on first use.
        ensure_context();
        WindowRecord record;
        record.label = options.label;
        record.id = ++m_next_window_id;
        record.undecorated = !options.decorated;
        record.resizable = options.resizable;

        GtkWidget* window = gtk_application_window_new(m_app);
        record.window = GTK_WINDOW(window);
        gtk_window_set_title(record.window, options.title.c_str());
        gtk_window_set_default_size(record.window, options.width, options.height);
        // A minimum-size hint is set only when either bound is positive; the other bound then
        // stays 0.
        if (options.min_width > 0 || options.min_height > 0) {
            GdkGeometry hints {};
            hints.min_width = options.min_width;
            hints.min_height = options.min_height;
            gtk_window_set_geometry_hints(record.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        gtk_window_set_decorated(record.window, options.decorated);
        gtk_window_set_resizable(record.window, options.resizable);
        gtk_window_set_skip_taskbar_hint(record.window, options.skip_taskbar);
        gtk_window_set_keep_above(record.window, options.always_on_top);
        gtk_window_set_accept_focus(record.window, options.focusable);
        // Focus-on-map needs both focus and focusable, so a non-focusable window is never focused
        // when shown.
        gtk_window_set_focus_on_map(record.window, options.focus && options.focusable);
        set_icon(record.window, options.icon_png);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        if (!options.document_start_script.empty()) {
            // The script runs in the top frame only, at document start, before page scripts.
            WebKitUserScript* script = webkit_user_script_new(options.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        }
        WebKitSettings* settings = webkit_settings_new();
        // Pages cannot open windows on their own, developer tools follow the automation flag, and
        // swipe navigation is off.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, m_settings.allow_automation);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        // The view keeps its own references to content and settings, so the local ones are dropped
        // right after.
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager", content, "settings", settings,
            "is-controlled-by-automation", gboolean(m_settings.allow_automation), nullptr));
        g_object_unref(content);
        g_object_unref(settings);
        record.view = view;

        // Dropping a file must not navigate the page away.
        gtk_drag_dest_unset(GTK_WIDGET(view));
        // Motion and press events are needed for the edge cursor, edge resizing and drag presses.
        gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
        // The id goes on both the view and the window, so record_of works from either widget's
        // signals.
        g_object_set_data(G_OBJECT(view), "tovrelin-window-id", GSIZE_TO_POINTER(record.id));
        g_object_set_data(G_OBJECT(window), "tovrelin-window-id", GSIZE_TO_POINTER(record.id));
        g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkWebviewHost::on_decide_policy), this);
        // Returning TRUE suppresses the context menu.
        g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }), nullptr);
        // Returning null means no view is ever created for a page's window request; such links are
        // handled in decide-policy.
        g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }), nullptr);
        // A page script closing itself closes the top-level window, which leads to on_destroy.
        g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closing, gpointer) {
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(closing));
            if (GTK_IS_WINDOW(top))
                gtk_window_close(GTK_WINDOW(top));
        }),
            nullptr);
        g_signal_connect(view, "button-press-event", G_CALLBACK(&GtkWebviewHost::on_button_press), this);
        g_signal_connect(view, "motion-notify-event", G_CALLBACK(&GtkWebviewHost::on_motion), this);
        g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkWebviewHost::on_window_state), this);
        g_signal_connect(window, "configure-event", G_CALLBACK(&GtkWebviewHost::on_configure), this);
        g_signal_connect(window, "destroy", G_CALLBACK(&GtkWebviewHost::on_destroy), this);

        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        // The record is stored before the load starts, so scheme requests from the first page
        // already find it by id.
        m_windows.emplace(options.label, record);
        webkit_web_view_load_uri(view, options.url.c_str());
        if (options.visible) {
            gtk_widget_show_all(window);
            if (options.focus && options.focusable)
                gtk_window_present(record.window);
        } else {
            // gtk_widget_show on the window shows only the window itself, so the view is marked
            // visible now for a later Show to display it.
            gtk_widget_show(GTK_WIDGET(view));
        }
        return true;
    }

    bool has_window(std::string const& label) const override { return m_windows.count(label) != 0; }

    // Labels come out in the map's sorted order.
    std::vector<std::string> window_labels() const override
    {
        std::vector<std::string> labels;
        for (auto const& [label, record] : m_windows)
            labels.push_back(label);
        return labels;
    }

    // Returns false for an unknown label, for an op not listed, or for StartDragging with no
    // recorded press.
    bool window_op(std::string const& label, WindowOp op) override
    {
        auto found = m_windows.find(label);
        if (found == m_windows.end())
            return false;
        WindowRecord& record = found->second;
        GtkWindow* window = record.window;
        switch (op) {
        case WindowOp::Show:
            gtk_widget_show(GTK_WIDGET(window));
            return true;
        case WindowOp::Hide:
            gtk_widget_hide(GTK_WIDGET(window));
            return true;
        case WindowOp::Unminimize:
            gtk_window_deiconify(window);
            return true;
        case WindowOp::Minimize:
            gtk_window_iconify(window);
            return true;
        case WindowOp::ToggleMaximize:
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
            return true;
        case WindowOp::Focus:
            // Focus is a no-op for a hidden, minimized or already active window.
            if (gtk_widget_get_visible(GTK_WIDGET(window)) && !record.minimized && !gtk_window_is_active(window))
                gtk_window_present_with_time(window, GDK_CURRENT_TIME);
            return true;
        case WindowOp::Close:
            gtk_window_close(window);
            return true;
        case WindowOp::StartDragging:
            if (!record.last_press.valid)
                return false;
            gtk_window_begin_move_drag(window, int(record.last_press.button), record.last_press.x_root, record.last_press.y_root, record.last_press.time);
            // A press starts at most one move, so a later StartDragging needs a new press.
            record.last_press.valid = false;
            return true;
        case WindowOp::SetNotFocusable:
            gtk_window_set_accept_focus(window, FALSE);
            gtk_window_set_focus_on_map(window, FALSE);
            return true;
        case WindowOp::SetSkipTaskbar:
            gtk_window_set_skip_taskbar_hint(window, TRUE);
            return true;
        }
        return false;
    }

    std::optional<WindowState> window_state(std::string const& label) const override
    {
        auto found = m_windows.find(label);
        if (found == m_windows.end())
            return std::nullopt;
        WindowRecord const& record = found->second;
        GtkWindow* window = record.window;
        WindowState state;
        state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
        state.minimized = record.minimized;
        state.maximized = gtk_window_is_maximized(window);
        state.focused = gtk_window_is_active(window);
        state.decorated = gtk_window_get_decorated(window);
        state.resizable = gtk_window_get_resizable(window);
        char const* title = gtk_window_get_title(window);
        state.title = title ? title : "";
        state.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        gtk_window_get_position(window, &state.x, &state.y);
        gtk_window_get_size(window, &state.width, &state.height);
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(record.view), &allocation);
        // The inner rectangle is the view's allocation offset by the window position. A window at
        // (100, 50) with the view allocated at (0, 0) gives an inner origin of (100, 50).
        state.inner_x = state.x + allocation.x;
        state.inner_y = state.y + allocation.y;
        state.inner_width = allocation.width;
        state.inner_height = allocation.height;
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        // Before the window is realized there is no GdkWindow, and fullscreen reads false.
        state.fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
        return state;
    }

    void evaluate_script(std::string const& label, std::string const& script) override
    {
        auto found = m_windows.find(label);
        if (found == m_windows.end())
            return;
        // The script runs with no result callback, so any result or error is discarded. An unknown
        // label is ignored.
        webkit_web_view_evaluate_javascript(found->second.view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void file_dialog(std::string const& parent, FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::string>>)> done) override
    {
        // save takes precedence over directory, which takes precedence over open.
        GtkFileChooserAction const action = options.save ? GTK_FILE_CHOOSER_ACTION_SAVE
            : options.directory                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), parent_window(parent), action, nullptr, nullptr);
        GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
        // Multiple selection is never offered when saving.
        gtk_file_chooser_set_select_multiple(as_chooser, options.multiple && !options.save);
        gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
        for (FileFilter const& filter : options.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (std::string const& extension : filter.extensions)
                gtk_file_filter_add_pattern(gtk_filter, (extension == "*" ? std::string("*") : "*." + extension).c_str());
            gtk_file_chooser_add_filter(as_chooser, gtk_filter);
        }
        // An existing directory becomes the current folder. When saving, the path is split:
        // "/home/u/a.txt" gives folder "/home/u" and name "a.txt", while a relative "a.txt" sets
        // only the name. When opening, the path selects that file.
        if (!options.default_path.empty()) {
            std::string const& path = options.default_path;
            if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
                gtk_file_chooser_set_current_folder(as_chooser, path.c_str());
            } else if (options.save) {
                gchar* folder = g_path_get_dirname(path.c_str());
                gchar* name = g_path_get_basename(path.c_str());
                if (g_path_is_absolute(path.c_str()))
                    gtk_file_chooser_set_current_folder(as_chooser, folder);
                gtk_file_chooser_set_current_name(as_chooser, name);
                g_free(folder);
                g_free(name);
            } else {
                gtk_file_chooser_set_filename(as_chooser, path.c_str());
            }
        }
        // The callback lives on the heap and belongs to the chooser's object data, so it is
        // deleted with the chooser.
        auto* pending = new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
        g_object_set_data_full(G_OBJECT(chooser), "tovrelin-done", pending, +[](gpointer data) {
            delete static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data);
        });
        g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
            auto* finish = static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(g_object_get_data(G_OBJECT(dialog), "tovrelin-done"));
            std::optional<std::vector<std::string>> chosen;
            // Accept gives a list of chosen paths; every other response, including dismissal,
            // gives nullopt.
            if (response == GTK_RESPONSE_ACCEPT) {
                chosen.emplace();
                GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                for (GSList* item = names; item; item = item->next)
                    chosen->emplace_back(static_cast<char const*>(item->data));
                g_slist_free_full(names, g_free);
            }
            if (finish && *finish)
                (*finish)(std::move(chosen));
            // Drops the reference from gtk_file_chooser_native_new after the callback has run,
            // which frees the chooser and the callback with it.
            g_object_unref(dialog);
        }),
            nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    void message_dialog(std::string const& parent, MessageDialogOptions const& options, std::function<void(bool)> done) override
    {
        GtkMessageType const type = options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
            : options.kind == MessageKind::Warning                     ? GTK_MESSAGE_WARNING
                                                                       : GTK_MESSAGE_INFO;
        // The message is passed through "%s" so that any "%" in it is shown as text.
        GtkWidget* dialog = gtk_message_dialog_new(parent_window(parent), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, GTK_BUTTONS_NONE, "%s",
            options.message.c_str());
        if (!options.title.empty())
            gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        if (options.with_cancel)
            gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.empty() ? "_Annuler" : options.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.empty() ? "_OK" : options.ok_label.c_str(), GTK_RESPONSE_OK);
        // OK is the default response, so Enter confirms.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        auto* pending = new std::function<void(bool)>(std::move(done));
        g_object_set_data_full(G_OBJECT(dialog), "tovrelin-done", pending, +[](gpointer data) { delete static_cast<std::function<void(bool)>*>(data); });
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer) {
            auto* finish = static_cast<std::function<void(bool)>*>(g_object_get_data(G_OBJECT(self), "tovrelin-done"));
            if (finish && *finish)
                (*finish)(response == GTK_RESPONSE_OK);
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
            nullptr);
        gtk_widget_show(dialog);
    }

private:
    // Swapping the queue out under the lock lets the work run unlocked, and anything posted
    // meanwhile schedules a new idle source. An exception is logged and the remaining items still
    // run. The source removes itself because post schedules a new one when needed.
    static gboolean drain(gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(self->m_post_mutex);
            work.swap(self->m_posted);
            self->m_idle_scheduled = false;
            self->m_idle_source = 0;
        }
        for (auto& item : work) {
            try {
                item();
            } catch (std::exception const& e) {
                std::fprintf(stderr, "[shell] posted work failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "[shell] posted work failed\n");
            }
        }
        return G_SOURCE_REMOVE;
    }

    // The delegate's code is returned as the exit status to a remote launcher, and the primary
    // instance's handler always returns 0. A failing local command line quits the application with
    // its code. An exception gives 101 locally and 0 for a remote launch.
    int on_command_line(GApplicationCommandLine* line)
    {
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(line, &argc);
        std::vector<std::string> arguments;
        for (int i = 0; i < argc; ++i)
            arguments.emplace_back(argv[i]);
        g_strfreev(argv);
        gchar const* cwd = g_application_command_line_get_cwd(line);
        bool const remote = g_application_command_line_get_is_remote(line);
        int code = 0;
        try {
            code = m_delegate.command_line(arguments, cwd ? cwd : "", remote);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "[shell] command line failed: %s\n", e.what());
            code = remote ? 0 : 101;
        }
        if (!remote && code != 0)
            quit(code);
        return remote ? code : 0;
    }

    void ensure_context()
    {
        // Builds the context only once; later calls reuse it.
        if (m_context)
            return;
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", m_settings.data_dir.c_str(), "base-cache-directory",
            m_settings.cache_dir.c_str(), nullptr);
        m_context = webkit_web_context_new_with_website_data_manager(data);
        // The context keeps its own reference to the data manager, so the local one is dropped.
        g_object_unref(data);
        webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
        for (std::string const* scheme : { &m_settings.asset_scheme, &m_settings.ipc_scheme }) {
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
        }
        // The host is the handlers' user data with no destroy notify, so it must outlive the
        // context.
        webkit_web_context_register_uri_scheme(m_context, m_settings.asset_scheme.c_str(), &GtkWebviewHost::on_asset_request, this, nullptr);
        webkit_web_context_register_uri_scheme(m_context, m_settings.ipc_scheme.c_str(), &GtkWebviewHost::on_ipc_request, this, nullptr);
        allow_tls_certificates(m_context, m_settings.tls_allowances);
        if (m_settings.allow_automation) {
            webkit_web_context_set_automation_allowed(m_context, TRUE);
            g_signal_connect(m_context, "automation-started", G_CALLBACK(&GtkWebviewHost::on_automation_started), this);
        }
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->m_settings.program_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        // Fields that are missing or fail to parse stay 0: "1.2" gives 1, 2, 0.
        std::sscanf(self->m_settings.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, guint64(major), guint64(minor), guint64(micro));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The automation session gets the existing "main" view rather than a new one, or null when
        // no window has that label.
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer host) -> WebKitWebView* {
            auto* me = static_cast<GtkWebviewHost*>(host);
            auto found = me->m_windows.find("main");
            return found == me->m_windows.end() ? nullptr : found->second.view;
        }),
            self);
    }

    // A linear search by the stored id. An object with no id yields 0, which matches no record
    // because ids start at 1.
    WindowRecord* record_of(gpointer object)
    {
        auto const id = std::uint64_t(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(object), "tovrelin-window-id")));
        for (auto& [label, record] : m_windows) {
            if (record.id == id)
                return &record;
        }
        return nullptr;
    }

    // An unknown or empty label gives null, so the dialog opens with no parent.
    GtkWindow* parent_window(std::string const& label)
    {
        auto found = m_windows.find(label);
        return found == m_windows.end() ? nullptr : found->second.window;
    }

    // An empty buffer leaves the default icon. On a write failure the loader is still closed
    // before it is released.
    static void set_icon(GtkWindow* window, std::vector<std::uint8_t> const& png)
    {
        if (png.empty())
            return;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader))
                gtk_window_set_icon(window, icon);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }

    SchemeRequest read_request(WebKitURISchemeRequest* request)
    {
        SchemeRequest out;
        out.uri = webkit_uri_scheme_request_get_uri(request);
        out.path = path_of_uri(out.uri);
        char const* method = webkit_uri_scheme_request_get_http_method(request);
        out.method = method ? method : "GET";
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
            soup_message_headers_foreach(headers, +[](char const* name, char const* value, gpointer list) {
                static_cast<HeaderList*>(list)->emplace_back(name, value);
            },
                &out.headers);
        }
        // The body is read to its end in 16 KiB chunks, and a read error stops with what was read
        // so far.
        if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
            std::uint8_t buffer[16384];
            for (;;) {
                gssize const got = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
                if (got <= 0)
                    break;
                out.body.insert(out.body.end(), buffer, buffer + got);
            }
            g_object_unref(body);
        }
        // Without a view, window and page_uri stay empty.
        if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
            if (WindowRecord* record = record_of(view))
                out.window = record->label;
            char const* page = webkit_web_view_get_uri(view);
            out.page_uri = page ? page : "";
        }
        return out;
    }

    SchemeReply reply_for(WebKitURISchemeRequest* request)
    {
        // Kept until Pending's deleter posts the matching unref.
        g_object_ref(request);
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        std::uint64_t const window_id = view ? std::uint64_t(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), "tovrelin-window-id"))) : 0;
        // Owns the request until it is finished; released on the GTK thread.
        struct Pending {
            GtkWebviewHost* host;
            WebKitURISchemeRequest* request;
            std::uint64_t window_id;
            std::atomic<bool> answered { false };
        };
        // The deleter posts the unref so the request is released on the GTK thread, whichever
        // thread drops the last copy.
        auto pending = std::shared_ptr<Pending>(new Pending { this, request, window_id }, [](Pending* p) {
            WebKitURISchemeRequest* held = p->request;
            GtkWebviewHost* host = p->host;
            delete p;
            host->post([held] { g_object_unref(held); });
        });
        // Only the first call is answered, thanks to the atomic exchange. Capturing pending in the
        // posted task keeps the request alive until finish.
        return [pending](SchemeResponse response) {
            if (pending->answered.exchange(true))
                return;
            pending->host->post([pending, response = std::move(response)]() mutable { pending->host->finish(pending->request, pending->window_id, std::move(response)); });
        };
    }

    void finish(WebKitURISchemeRequest* request, std::uint64_t window_id, SchemeResponse response)
    {
        // A zero id means no view. Otherwise a closed window leaves the request unanswered, since
        // ids are not reused.
        if (window_id != 0) {
            bool alive = false;
            for (auto const& [label, record] : m_windows)
                alive = alive || record.id == window_id;
            if (!alive)
                return; // the window closed; its page is gone
        }
        // The vector is moved, not copied, and is deleted by the GBytes free function once the
        // stream and response release it.
        auto* copy = new std::vector<std::uint8_t>(std::move(response.body));
        GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(), +[](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, copy);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(answer, guint(response.status), nullptr);
        if (!response.content_type.empty())
            webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (auto const& [name, value] : response.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        // content_type replaces any Content-Type taken from response.headers.
        if (!response.content_type.empty())
            soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(answer, headers);
        webkit_uri_scheme_request_finish_with_response(request, answer);
        // The response keeps its own references, so the local ones are dropped after finishing.
        g_object_unref(answer);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    static void on_asset_request(WebKitURISchemeRequest* request, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        self->m_delegate.serve_asset(self->read_request(request), self->reply_for(request));
    }

    static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        self->m_delegate.serve_ipc(self->read_request(request), self->reply_for(request));
    }

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        std::string const uri = webkit_uri_request_get_uri(request);
        std::string const own = self->m_settings.asset_scheme + "://localhost/";
        bool const new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        if (!new_window && uri.rfind(own, 0) == 0) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Automation navigates to about:blank when it starts a session.
        if (!new_window && uri == "about:blank" && self->m_settings.allow_automation) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        bool const is_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        guint const button = webkit_navigation_action_get_mouse_button(action);
        guint const modifiers = webkit_navigation_action_get_modifiers(action);
        bool const meta_or_alt = modifiers & (GDK_META_MASK | GDK_SUPER_MASK | GDK_MOD1_MASK);
        bool const ctrl_or_shift = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        if (is_link && button == 1 && !meta_or_alt && webkit_navigation_action_is_user_gesture(action)) {
            if (WindowRecord* record = self->record_of(view))
                self->m_delegate.open_link(record->label, uri, new_window, ctrl_or_shift);
        }
        // TRUE marks the decision as taken here.
        return TRUE;
    }

    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        WindowRecord* record = self->record_of(widget);
        // Double and triple clicks are ignored, so only single presses start resizes or count as
        // drag presses.
        if (!record || event->type != GDK_BUTTON_PRESS)
            return FALSE;
        // Edge resizing applies only to undecorated, resizable, unmaximized windows, and only to
        // the left button.
        if (event->button == 1 && record->undecorated && record->resizable && !gtk_window_is_maximized(record->window)) {
            GdkWindowEdge storage;
            if (edge_at(event->x, event->y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), storage)) {
                gtk_window_begin_resize_drag(record->window, storage, int(event->button), int(event->x_root), int(event->y_root), event->time);
                return TRUE;
            }
        }
        // The press is recorded and FALSE is returned, so the page still receives the click that
        // may later ask for StartDragging.
        record->last_press = Press { event->button, int(event->x_root), int(event->y_root), event->time, true };
        return FALSE;
    }

    static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        WindowRecord* record = self->record_of(widget);
        // Returning FALSE off the edges leaves the cursor to the view's own handling.
        if (!record || !record->undecorated || !record->resizable || gtk_window_is_maximized(record->window))
            return FALSE;
        GdkWindowEdge storage;
        GdkWindowEdge const* edge = edge_at(event->x, event->y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), storage);
        if (!edge)
            return FALSE;
        GdkWindow* gdk = gtk_widget_get_window(widget);
        GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name_for(*edge));
        gdk_window_set_cursor(gdk, cursor);
        if (cursor)
            g_object_unref(cursor);
        // Returning TRUE stops the view's own motion handling, so the page does not replace the
        // resize cursor.
        return TRUE;
    }

    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        if (WindowRecord* record = self->record_of(widget))
            record->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
        return FALSE;
    }

    // The first configure event only records the position. Later events notify window_moved only
    // when x or y changed, so size-only changes are not reported.
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        WindowRecord* record = self->record_of(widget);
        if (!record)
            return FALSE;
        if (record->last_x != event->x || record->last_y != event->y) {
            bool const first = record->last_x == INT32_MIN;
            record->last_x = event->x;
            record->last_y = event->y;
            if (!first)
                self->m_delegate.window_moved(record->label);
        }
        return FALSE;
    }

    static void on_destroy(GtkWidget* widget, gpointer data)
    {
        auto* self = static_cast<GtkWebviewHost*>(data);
        WindowRecord* record = self->record_of(widget);
        if (!record)
            return;
        // The label is copied because erasing destroys the record it came from.
        std::string const label = record->label;
        self->m_windows.erase(label);
        self->m_delegate.window_closed(label);
    }

    HostSettings m_settings;
    WebviewHostDelegate& m_delegate;
    GtkApplication* m_app = nullptr;
    WebKitWebContext* m_context = nullptr;
    // Keyed by label; every lookup by id scans these records.
    std::map<std::string, WindowRecord> m_windows;
    std::uint64_t m_next_window_id = 0;
    std::optional<int> m_exit_code;

    // Guards m_posted, m_idle_scheduled, m_closed and m_idle_source, which post and drain share
    // across threads.
    std::mutex m_post_mutex;
    std::deque<std::function<void()>> m_posted;
    bool m_idle_scheduled = false;
    bool m_closed = false;
    guint m_idle_source = 0;
};

}

// Returns the GTK host as the platform's WebviewHost. The delegate is held by reference and must
// outlive the host.
std::unique_ptr<WebviewHost> make_webview_host(HostSettings settings, WebviewHostDelegate& delegate)
{
    return std::make_unique<GtkWebviewHost>(std::move(settings), delegate);
}

}
