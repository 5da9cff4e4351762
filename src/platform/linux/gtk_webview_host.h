#pragma once

#include "platform/linux/gobject_ptr.h"
#include "platform/webview_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::platform::linux_gtk {

// The last button press on a window's view: a drag starts from it.
struct Press {
    guint button = 0;
    int x_root = 0;
    int y_root = 0;
    guint32 time = 0;
    bool valid = false;
};

// One window of the host with its webview. Its operations act on it alone,
// so that windows of different kinds (the main window, an overlay) share
// them. GTK thread only.
struct HostWindow {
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
    // A window shown before its page has loaded is mapped once it has: on a
    // busy machine its first frames would otherwise be an empty (black,
    // for a see-through window) box.
    bool page_ready = false;
    bool show_when_ready = false;
    // Where the window was when put away, unless it was placed since: GTK
    // asks nothing when it maps the window again, so the window manager
    // would place it anew (wherever its policy finds room).
    std::optional<GdkPoint> hidden_at;

    // False when the operation failed.
    bool apply(WindowOp op);
    // Maps the window where it was put away, moved whole into the work area
    // of the monitor it was on.
    void show_where_left();
    WindowState state() const;
    // Runs a script in the page; its result and errors are ignored.
    void evaluate_script(std::string const& script);

    // The edge resizing of an undecorated window (gtk_edge_resize.cpp): a
    // press near an edge starts a resize (true when it did); motion there
    // shows the edge's cursor (true when it did).
    bool begin_edge_resize(GtkWidget* view_widget, GdkEventButton const& event);
    bool show_edge_cursor(GtkWidget* view_widget, GdkEventMotion const& event);
};

// GTK 3 and WebKitGTK behind the WebviewHost seam. Its jobs live in their
// own files: gtk_application.cpp (application lifetime, single instance, the
// posted work), gtk_host_window.cpp (windows and their operations, page
// navigation), gtk_scheme_requests.cpp (the web context and the custom-scheme
// requests), gtk_dialogs.cpp (file and message dialogs) and
// gtk_edge_resize.cpp (resizing undecorated windows by their edges) and
// gtk_downloads.cpp (the page's own downloads).
class GtkWebviewHost final : public WebviewHost {
public:
    GtkWebviewHost(HostSettings settings, WebviewHostDelegate& delegate);
    ~GtkWebviewHost() override;

    int run(std::vector<std::string> const& arguments) override;
    void post(std::function<void()> work) override;
    void quit(int exit_code) override;
    void release_single_instance() override;

    bool create_window(WindowOptions const& options, std::string& error) override;
    bool has_window(std::string const& label) const override;
    std::vector<std::string> window_labels() const override;
    bool window_op(std::string const& label, WindowOp op) override;
    std::optional<WindowState> window_state(std::string const& label) const override;
    void evaluate_script(std::string const& label, std::string const& script) override;
    void set_caret_blink(bool blink) override;

    bool on_loop_thread() const override;
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override;

    bool set_inner_size(std::string const& label, int width, int height) override;
    std::optional<ScreenPoint> outer_position(std::string const& label) const override;
    bool move_window(std::string const& label, ScreenPoint top_left) override;
    std::optional<Monitor> window_monitor(std::string const& label) const override;
    std::vector<Monitor> monitors() const override;
    std::optional<Monitor> primary_monitor() const override;
    std::optional<ScreenPoint> cursor_position() const override;

    void file_dialog(std::string const& parent, FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void message_dialog(std::string const& parent, MessageDialogOptions const& options, std::function<void(bool)> done) override;

    void set_dark_widgets(std::optional<bool> dark) override;

private:
    // Application lifetime.
    static gboolean drain(gpointer data);
    int on_command_line(GApplicationCommandLine* line);

    // Windows.
    HostWindow* record_of(gpointer object);
    HostWindow* find(std::string const& label);
    HostWindow const* find(std::string const& label) const;
    GtkWindow* parent_window(std::string const& label);
    // The page's own blob: and data: addresses may be downloaded.
    bool own_download(WebKitWebView* view, std::string const& uri) const;
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data);
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
    static void on_destroy(GtkWidget* widget, gpointer data);
    struct ReadyBinding {
        GtkWebviewHost* host;
        std::uint64_t window_id;
    };
    static void on_page_ready(WebKitUserContentManager* content, gpointer result, gpointer data);
    HostWindow* find_by_id(std::uint64_t id);

    // The web context and the scheme requests.
    void ensure_context();
    // Downloads (gtk_downloads.cpp).
    static void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer data);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
    SchemeRequest read_request(WebKitURISchemeRequest* request);
    SchemeReply reply_for(WebKitURISchemeRequest* request);
    void finish(WebKitURISchemeRequest* request, std::uint64_t window_id, SchemeResponse response);
    static void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
    static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data);

    HostSettings m_settings;
    WebviewHostDelegate& m_delegate;
    linux_glib::GObjectPtr<GtkApplication> m_app;
    linux_glib::GObjectPtr<WebKitWebContext> m_context;
    std::map<std::string, HostWindow> m_windows;
    std::uint64_t m_next_window_id = 0;
    std::optional<int> m_exit_code;
    // The desktop's own dark preference, read before the first change.
    std::optional<bool> m_desktop_dark;

    std::mutex m_post_mutex;
    std::deque<std::function<void()>> m_posted;
    bool m_idle_scheduled = false;
    bool m_closed = false;
    guint m_idle_source = 0;
};

}
