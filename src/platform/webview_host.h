#pragma once

#include "platform/monitor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrelin::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct WindowOptions {
    std::string label;
    std::string url; // full URI of the first page
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool decorated = true;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool skip_taskbar = false; // also keeps it out of pagers
    bool always_on_top = false;
    // An RGBA visual and a clear page background: transparent where a
    // compositor runs.
    bool transparent = false;
    bool all_workspaces = false;
    std::vector<std::uint8_t> icon_png;
    // Runs in the top frame before any page script.
    std::string document_start_script;
};

// One request a page made to one of the program's schemes.
struct SchemeRequest {
    std::string window;   // label of the requesting view's window; empty when unknown
    std::string page_uri; // the requesting view's current page
    std::string uri;
    std::string path; // still percent-encoded, without query
    std::string method;
    HeaderList headers;
    std::vector<std::uint8_t> body;
    // The body was longer than HostSettings::max_body_bytes: reading stopped
    // there and `body` is empty.
    bool body_over_cap = false;
};

struct SchemeResponse {
    int status = 200;
    std::string content_type;
    HeaderList headers;
    std::vector<std::uint8_t> body;
};

// Finishes a scheme request. Call once, from any thread; the host finishes it
// on the GTK thread, after what was posted before. An answer for a window
// that has closed meanwhile is dropped.
using SchemeReply = std::function<void(SchemeResponse)>;

enum class WindowOp {
    Show = 1,
    Hide,
    Unminimize,
    Minimize,
    ToggleMaximize,
    Focus,
    Close,
    StartDragging,
    SetNotFocusable,
    SetSkipTaskbar,
};

struct WindowState {
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool fullscreen = false;
    bool decorated = true;
    bool resizable = true;
    std::string title;
    int scale_factor = 1;
    int x = 0, y = 0;          // outer position, logical
    int width = 0, height = 0; // outer size, logical
    int inner_x = 0, inner_y = 0;
    int inner_width = 0, inner_height = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
    bool save = false;
};

enum class MessageKind {
    Info = 1,
    Warning,
    Error,
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    bool with_cancel = false;
    std::string ok_label;
    std::string cancel_label;
};

// What the shell answers to the host. Every method runs on the GTK thread.
class WebviewHostDelegate {
public:
    virtual ~WebviewHostDelegate() = default;

    // A launch's command line: the program's own first (remote false), then
    // each second launch's (remote true). The answer is that launch's exit
    // code; a non-zero answer for the own launch ends the loop with it.
    virtual int command_line(std::vector<std::string> const& arguments, std::string const& working_folder, bool remote) = 0;
    virtual void serve_asset(SchemeRequest request, SchemeReply reply) = 0;
    virtual void serve_ipc(SchemeRequest request, SchemeReply reply) = 0;
    // A link click the page did not handle, leaving our origin; true when
    // it was opened outside.
    virtual bool open_link(std::string const& window, std::string const& uri, bool new_window, bool ctrl_or_shift) = 0;
    virtual void window_moved(std::string const& window) = 0;
    // The window's page has run its own scripts (at DOMContentLoaded).
    virtual void page_loaded(std::string const& window) = 0;
    virtual void window_closed(std::string const& window) = 0;
    // A download the window's own page started (a blob: or data: address):
    // the file it is written to while it arrives; none cancels it.
    virtual std::optional<std::string> download_destination(std::string const& window, std::string const& suggested_name)
    {
        (void)window;
        (void)suggested_name;
        return std::nullopt;
    }
    // That download is whole in `destination` (`failure` empty) or failed.
    virtual void download_finished(std::string const& window, std::string const& suggested_name, std::string const& destination, std::string const& failure)
    {
        (void)window;
        (void)suggested_name;
        (void)destination;
        (void)failure;
    }
};

struct TlsAllowance {
    std::string host;             // as in the URL: "127.0.0.1"
    std::string certificate_file; // PEM
    std::string authority_file;   // PEM
};

struct HostSettings {
    std::string application_id; // "ai.tovrelin.desktop"
    std::string program_name;   // "Tovrelin"
    std::string version;
    std::string data_dir; // website data (local storage) lives here
    std::string cache_dir;
    std::string asset_scheme; // "tovrelin"
    std::string ipc_scheme;   // "ipc"
    // A request body is read no further than this.
    std::size_t max_body_bytes = 0;
    // When set, the limit of a request to this path (still percent-encoded),
    // at most max_body_bytes. Any thread; never blocks.
    std::function<std::size_t(std::string_view path)> max_body_bytes_for_path;
    // Lets WebKitWebDriver drive the windows; only test builds set it.
    bool allow_automation = false;
    // Development and test builds: certificates the webview accepts for a
    // host, each only once it is shown to be issued by its authority.
    std::vector<TlsAllowance> tls_allowances;
};

// The window system and webviews. Unless a method says otherwise: GTK thread
// only, never blocks.
class WebviewHost {
public:
    virtual ~WebviewHost() = default;

    // Main thread: runs the single-instance check and the loop until the
    // program ends; the answer is the process's exit code.
    virtual int run(std::vector<std::string> const& arguments) = 0;
    // Any thread; never waits. Runs in posting order on the GTK thread.
    virtual void post(std::function<void()> work) = 0;
    // Ends the loop with that exit code.
    virtual void quit(int exit_code) = 0;
    // Gives up the single-instance name at once (before a restart in place).
    virtual void release_single_instance() = 0;

    virtual bool create_window(WindowOptions const& options, std::string& error) = 0;
    virtual bool has_window(std::string const& label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    // False when there is no such window or the operation failed.
    virtual bool window_op(std::string const& label, WindowOp op) = 0;
    virtual std::optional<WindowState> window_state(std::string const& label) const = 0;
    // Runs a script in the window's page; its result and errors are ignored.
    virtual void evaluate_script(std::string const& label, std::string const& script) = 0;
    // Whether text carets blink in every page: false holds them still, true
    // gives back the desktop's own choice. Pages read it when a caret starts.
    virtual void set_caret_blink(bool blink) = 0;

    // Any thread: whether the caller is the thread that runs the loop.
    virtual bool on_loop_thread() const = 0;
    // Any thread; never waits. Runs `work` on the GTK thread once `delay`
    // has passed, unless the loop has ended by then.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // Window geometry. Sizes are logical; positions, monitors and the cursor
    // are physical pixels (logical times the desktop's scale factor). False
    // or nothing when there is no such window.
    virtual bool set_inner_size(std::string const& label, int width, int height) = 0;
    virtual std::optional<ScreenPoint> outer_position(std::string const& label) const = 0;
    virtual bool move_window(std::string const& label, ScreenPoint top_left) = 0;
    // The monitor showing most of the window; nothing while it is unmapped.
    virtual std::optional<Monitor> window_monitor(std::string const& label) const = 0;
    virtual std::vector<Monitor> monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    virtual std::optional<ScreenPoint> cursor_position() const = 0;

    // The chooser's answer: the chosen paths, or nothing when cancelled.
    virtual void file_dialog(std::string const& parent, FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // True for OK.
    virtual void message_dialog(std::string const& parent, MessageDialogOptions const& options, std::function<void(bool)> done) = 0;

    // Whether the toolkit's own widgets (a page's drop-down lists, the file
    // chooser) are drawn dark or light; nothing goes back to the desktop's
    // preference. The pages' "prefers-color-scheme" follows the same choice.
    virtual void set_dark_widgets(std::optional<bool> dark) = 0;
};

std::unique_ptr<WebviewHost> make_webview_host(HostSettings settings, WebviewHostDelegate& delegate);

}
