/*
 * Builds and manages the top-level GTK windows, each holding one WebKit view, stored by label in
 * m_windows, and turns GTK and WebKit signals into delegate calls. create_window tags the window
 * and view with the record's numeric id so static handlers can find the record through record_of,
 * injects a script that posts a message at DOMContentLoaded, and limits navigation, permissions,
 * popups and context menus. A Show requested before that message is held in show_when_ready and
 * carried out by on_page_ready. on_destroy drops the record and then tells the delegate.
 */
#include "platform/linux/gtk_webview_host.h"

#include <algorithm>
#include <string_view>

namespace tovrelin::platform::linux_gtk {

namespace {

using linux_glib::GObjectPtr;
using UserScriptPtr = linux_glib::GLibPtr<WebKitUserScript, webkit_user_script_unref>;

// Must match the messageHandlers name used in page_ready_script.
constexpr char const* page_ready_handler = "tovrelinPageReady";
constexpr char const* page_ready_script = "document.addEventListener(\"DOMContentLoaded\",()=>window.webkit.messageHandlers.tovrelinPageReady.postMessage(\"\"),{once:true});";

void set_icon(GtkWindow* window, std::vector<std::uint8_t> const& png)
{
    // An empty icon leaves the default.
    if (png.empty())
        return;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // Write and close must both succeed before the pixbuf is read; on failure the loader is still
    // closed before it is released.
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get()))
            gtk_window_set_icon(window, icon);
    } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
}

}

bool HostWindow::apply(WindowOp op)
{
    switch (op) {
    case WindowOp::Show:
        // A hidden window whose page has not loaded only remembers the request; on_page_ready
        // shows it later. A window already visible is shown at once.
        if (!page_ready && !gtk_widget_get_visible(GTK_WIDGET(window))) {
            show_when_ready = true;
            return true;
        }
        show_where_left();
        return true;
    case WindowOp::Hide:
        show_when_ready = false;
        // The position is saved only for a visible, unmaximized window, so show_where_left puts it
        // back where it was.
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && !gtk_window_is_maximized(window)) {
            GdkPoint at {};
            gtk_window_get_position(window, &at.x, &at.y);
            hidden_at = at;
        }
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
        // Only a visible, unminimized window that lacks the focus is raised.
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && !minimized && !gtk_window_is_active(window))
            gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        return true;
    case WindowOp::Close:
        gtk_window_close(window);
        return true;
    case WindowOp::StartDragging:
        // Needs a press stored by on_button_press; it is used once, so a second call without a new
        // press returns false.
        if (!last_press.valid)
            return false;
        gtk_window_begin_move_drag(window, int(last_press.button), last_press.x_root, last_press.y_root, last_press.time);
        last_press.valid = false;
        return true;
    case WindowOp::SetNotFocusable:
        gtk_window_set_accept_focus(window, FALSE);
        gtk_window_set_focus_on_map(window, FALSE);
        return true;
    case WindowOp::SetSkipTaskbar:
        gtk_window_set_skip_taskbar_hint(window, TRUE);
        gtk_window_set_skip_pager_hint(window, TRUE);
        return true;
    }
    // Values not handled above report false.
    return false;
}

void HostWindow::show_where_left()
{
    // Restores the saved position only when the window is hidden and one was saved.
    if (hidden_at && !gtk_widget_get_visible(GTK_WIDGET(window))) {
        GdkPoint at = *hidden_at;
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        if (GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, at.x, at.y) : nullptr) {
            GdkRectangle work {};
            gdk_monitor_get_workarea(monitor, &work);
            int width = 0;
            int height = 0;
            gtk_window_get_size(window, &width, &height);
            // Clamps into the monitor's work area: work x 0, width 1920, window width 800 and
            // saved x 1500 give min(1500, 1120), so x 1120; a window wider than the area lands at
            // work.x.
            at.x = std::max(work.x, std::min(at.x, work.x + work.width - width));
            at.y = std::max(work.y, std::min(at.y, work.y + work.height - height));
        }
        gtk_window_move(window, at.x, at.y);
    }
    // A saved position is used at most once.
    hidden_at.reset();
    gtk_widget_show(GTK_WIDGET(window));
}

WindowState HostWindow::state() const
{
    WindowState state;
    state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    // minimized is the flag kept by on_window_state.
    state.minimized = minimized;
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
    gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
    // The view's allocation is relative to the window, so adding the window position gives the
    // inner area's screen position.
    state.inner_x = state.x + allocation.x;
    state.inner_y = state.y + allocation.y;
    state.inner_width = allocation.width;
    state.inner_height = allocation.height;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // False while the window has no GdkWindow yet.
    state.fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    return state;
}

void HostWindow::evaluate_script(std::string const& script)
{
    // No callback: the result and any script error are dropped.
    webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool GtkWebviewHost::create_window(WindowOptions const& options, std::string& error)
{
    // A duplicate label is refused with the error text filled in.
    if (m_windows.count(options.label)) {
        error = "a window labelled " + options.label + " already exists";
        return false;
    }
    // Ensures m_context exists before the view is built with it.
    ensure_context();
    HostWindow record;
    record.label = options.label;
    // Pre-increment gives each window a fresh id, used instead of pointers in handlers.
    record.id = ++m_next_window_id;
    record.undecorated = !options.decorated;
    record.resizable = options.resizable;

    // The window belongs to the application held in m_app.
    GtkWidget* window = gtk_application_window_new(m_app.get());
    record.window = GTK_WINDOW(window);
    gtk_window_set_title(record.window, options.title.c_str());
    gtk_window_set_default_size(record.window, options.width, options.height);
    // Minimum size hints are set when either minimum is positive; the other stays 0.
    if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry hints {};
        hints.min_width = options.min_width;
        hints.min_height = options.min_height;
        gtk_window_set_geometry_hints(record.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(record.window, options.decorated);
    gtk_window_set_resizable(record.window, options.resizable);
    gtk_window_set_skip_taskbar_hint(record.window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(record.window, options.skip_taskbar);
    gtk_window_set_keep_above(record.window, options.always_on_top);
    if (options.all_workspaces)
        gtk_window_stick(record.window);
    if (options.transparent) {
        // Without a compositor the X server shows the cleared pixels as
        // black; once one runs they are see-through.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
        // App-paintable keeps GTK from painting the window background over the cleared pixels.
        gtk_widget_set_app_paintable(window, TRUE);
    }
    gtk_window_set_accept_focus(record.window, options.focusable);
    // Focus on map is asked for only when the window can take the focus at all.
    gtk_window_set_focus_on_map(record.window, options.focus && options.focusable);
    set_icon(record.window, options.icon_png);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    if (!options.document_start_script.empty()) {
        UserScriptPtr script(webkit_user_script_new(options.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    // The page's own scripts (deferred modules) have run by DOMContentLoaded,
    // which WebKit's load events do not wait for: only then can it hear
    // events.
    UserScriptPtr ready(webkit_user_script_new(page_ready_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), ready.get());
    // Registering the name lets the injected script's postMessage reach on_page_ready.
    webkit_user_content_manager_register_script_message_handler(content.get(), page_ready_handler);
    g_signal_connect_data(
        content.get(), (std::string("script-message-received::") + page_ready_handler).c_str(), G_CALLBACK(&GtkWebviewHost::on_page_ready),
        new ReadyBinding { this, record.id }, +[](gpointer data, GClosure*) { delete static_cast<ReadyBinding*>(data); }, GConnectFlags(0));
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // The web inspector is on only when automation is allowed.
    webkit_settings_set_enable_developer_extras(settings.get(), m_settings.allow_automation);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    // Compositing stays on even where GL only runs on the CPU: without it
    // WebKitGTK answers a wait for the next drawn frame only once the page
    // draws one of its own accord, so a still page never answers (WebDriver's
    // screenshots of it hang).
    // Our windows all show our own pages: a later one shares the first
    // one's web process instead of starting one more (over 100 MiB each).
    WebKitWebView* related = m_windows.empty() ? nullptr : m_windows.begin()->second.view;
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager", content.get(), "settings", settings.get(),
        "is-controlled-by-automation", gboolean(m_settings.allow_automation), "related-view", related, nullptr));
    record.view = view;
    if (options.transparent) {
        // A transparent page background lets the cleared window show through.
        GdkRGBA const clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(view, &clear);
    }

    // Dropping a file must not navigate the page away.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    // Motion and press events reach on_motion and on_button_press for edge resizing and drag
    // presses.
    gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    // Both objects are tagged because handlers are connected to both and look the record up
    // through record_of.
    g_object_set_data(G_OBJECT(view), "tovrelin-window-id", GSIZE_TO_POINTER(record.id));
    g_object_set_data(G_OBJECT(window), "tovrelin-window-id", GSIZE_TO_POINTER(record.id));
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkWebviewHost::on_decide_policy), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(&GtkWebviewHost::on_permission_request), this);
    // Returning TRUE suppresses the context menu.
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }), nullptr);
    // Returning no widget refuses every new web view the page asks for.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }), nullptr);
    // A close request from the page closes the enclosing top-level window.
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
    // The record is copied into m_windows before the load starts, so handlers fired by the page
    // can find it.
    m_windows.emplace(options.label, record);
    webkit_web_view_load_uri(view, options.url.c_str());
    if (options.visible) {
        gtk_widget_show_all(window);
        if (options.focus && options.focusable)
            gtk_window_present(record.window);
    } else {
        // Showing only the view now means a later gtk_widget_show of the window, as in
        // show_where_left, reveals the page too.
        gtk_widget_show(GTK_WIDGET(view));
    }
    return true;
}

bool GtkWebviewHost::has_window(std::string const& label) const { return m_windows.count(label) != 0; }

std::vector<std::string> GtkWebviewHost::window_labels() const
{
    std::vector<std::string> labels;
    // Labels come in m_windows' iteration order.
    for (auto const& [label, record] : m_windows)
        labels.push_back(label);
    return labels;
}

HostWindow* GtkWebviewHost::find(std::string const& label)
{
    auto found = m_windows.find(label);
    // Null for an unknown label.
    return found == m_windows.end() ? nullptr : &found->second;
}

HostWindow const* GtkWebviewHost::find(std::string const& label) const
{
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : &found->second;
}

bool GtkWebviewHost::window_op(std::string const& label, WindowOp op)
{
    HostWindow* window = find(label);
    // An unknown label reports false, as does an op that apply does not handle.
    return window && window->apply(op);
}

std::optional<WindowState> GtkWebviewHost::window_state(std::string const& label) const
{
    HostWindow const* window = find(label);
    if (!window)
        return std::nullopt;
    return window->state();
}

void GtkWebviewHost::evaluate_script(std::string const& label, std::string const& script)
{
    if (HostWindow* window = find(label))
        window->evaluate_script(script);
}

void GtkWebviewHost::set_caret_blink(bool blink)
{
    // WebKit follows this setting of the UI process in its web processes.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    if (blink)
        gtk_settings_reset_property(settings, "gtk-cursor-blink");
    else
        g_object_set(settings, "gtk-cursor-blink", FALSE, nullptr);
}

HostWindow* GtkWebviewHost::find_by_id(std::uint64_t id)
{
    // A linear scan; ids are unique since each window gets a new one.
    for (auto& [label, record] : m_windows) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

HostWindow* GtkWebviewHost::record_of(gpointer object)
{
    // An object without the tag reads as id 0.
    auto const id = std::uint64_t(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(object), "tovrelin-window-id")));
    for (auto& [label, record] : m_windows) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

GtkWindow* GtkWebviewHost::parent_window(std::string const& label)
{
    auto found = m_windows.find(label);
    // Null for an unknown label, so dialogs then open without a parent.
    return found == m_windows.end() ? nullptr : found->second.window;
}

// Our own page may read the clipboard (pasting at the cursor); every other
// request, and any request from another page, is refused.
gboolean GtkWebviewHost::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data)
{
    auto const* self = static_cast<GtkWebviewHost const*>(data);
    char const* page = webkit_web_view_get_uri(view);
    bool const own_page = page && std::string_view(page).starts_with(self->m_settings.asset_scheme + "://localhost/");
    if (own_page && WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean GtkWebviewHost::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    // Response decisions are left to WebKit's default by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string const uri = webkit_uri_request_get_uri(request);
    std::string const own = self->m_settings.asset_scheme + "://localhost/";
    bool const new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // The page's own files (a report it made) are saved, never shown.
    if (!new_window && self->own_download(view, uri)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    // Own-scheme navigation stays in this window; a new-window request is never allowed.
    if (!new_window && uri.rfind(own, 0) == 0) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Automation navigates to about:blank when it starts a session.
    if (!new_window && uri == "about:blank" && self->m_settings.allow_automation) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Anything else is refused in the page; a plain user left-click on a link is handed to the
    // delegate instead.
    webkit_policy_decision_ignore(decision);
    bool const is_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    guint const button = webkit_navigation_action_get_mouse_button(action);
    guint const modifiers = webkit_navigation_action_get_modifiers(action);
    bool const meta_or_alt = modifiers & (GDK_META_MASK | GDK_SUPER_MASK | GDK_MOD1_MASK);
    bool const ctrl_or_shift = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    // Ctrl+click on an outside link: ignored in the page, then open_link with ctrl_or_shift true;
    // Alt+click or a script's navigation gets nothing.
    if (is_link && button == 1 && !meta_or_alt && webkit_navigation_action_is_user_gesture(action)) {
        if (HostWindow* record = self->record_of(view))
            self->m_delegate.open_link(record->label, uri, new_window, ctrl_or_shift);
    }
    return TRUE;
}

gboolean GtkWebviewHost::on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    if (HostWindow* record = self->record_of(widget))
        record->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    // FALSE lets the default handlers run too.
    return FALSE;
}

gboolean GtkWebviewHost::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    HostWindow* record = self->record_of(widget);
    if (!record)
        return FALSE;
    // Configure events also come with resizes; only a changed position counts.
    if (record->last_x != event->x || record->last_y != event->y) {
        // last_x at INT32_MIN means no position was seen yet, so the first one is recorded without
        // reporting a move.
        bool const first = record->last_x == INT32_MIN;
        record->last_x = event->x;
        record->last_y = event->y;
        if (!first)
            self->m_delegate.window_moved(record->label);
    }
    return FALSE;
}

void GtkWebviewHost::on_page_ready(WebKitUserContentManager*, gpointer, gpointer data)
{
    auto* binding = static_cast<ReadyBinding*>(data);
    // Looked up by id so a closed window's binding does nothing.
    if (HostWindow* record = binding->host->find_by_id(binding->window_id)) {
        // Set first so later Show requests act at once.
        record->page_ready = true;
        if (record->show_when_ready) {
            record->show_when_ready = false;
            record->show_where_left();
        }
        // The script runs at each document start, so this is called for every page load in the
        // view.
        binding->host->m_delegate.page_loaded(record->label);
    }
}

void GtkWebviewHost::on_destroy(GtkWidget* widget, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    HostWindow* record = self->record_of(widget);
    if (!record)
        return;
    // Copied because erase destroys the record the label lives in.
    std::string const label = record->label;
    self->m_windows.erase(label);
    // The delegate hears of the close after the record is gone, so has_window already reports
    // false.
    self->m_delegate.window_closed(label);
}

}
