/*
 * Runs every overlay window operation on the GTK thread through on_gtk, and turns its empty answer
 * (the loop has ended) and the host's false answers into the error strings or fallback values that
 * the OverlayWindow interface returns. Creating the window also starts saving the overlay's moves.
 * The active-window calls go straight to the window system on the caller's thread.
 */
#include "shell/shell_overlay_window.h"

#include <future>
#include <memory>

namespace tovrelin::shell {

namespace {

// Returned when on_gtk answers nothing, so a caller can tell a stopped loop from a missing window.
constexpr char const* loop_ended = "the window loop has ended";
constexpr char const* window_gone = "the overlay window does not exist";

}

ShellOverlayWindow::ShellOverlayWindow(Shell& shell, platform::WindowSystem& windows)
    : m_shell(shell)
    , m_windows(windows)
{
}

template<typename Work>
auto ShellOverlayWindow::on_gtk(Work work) -> std::optional<decltype(work())>
{
    // On the loop thread the work runs inline, since posting and then waiting there would block
    // the very thread that has to run the post.
    platform::WebviewHost& host = m_shell.host();
    if (host.on_loop_thread())
        return work();
    // Dropped unrun when the loop ends, which breaks the promise.
    auto promise = std::make_shared<std::promise<decltype(work())>>();
    auto answer = promise->get_future();
    // The closure holds the only other reference to the promise; an exception from the work is
    // carried across and rethrown by get() to the waiting caller.
    host.post([promise, work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    // Dropping this thread's reference lets a discarded closure destroy the promise, so get()
    // throws a broken-promise future_error instead of waiting forever.
    promise.reset();
    try {
        return answer.get();
    } catch (std::future_error const&) {
        return std::nullopt;
    }
}

bool ShellOverlayWindow::exists()
{
    return on_gtk([this] { return m_shell.host().has_window(label); }).value_or(false);
}

std::string ShellOverlayWindow::create(int width, int height)
{
    auto error = on_gtk([this, width, height] {
        WindowConfig window;
        window.label = label;
        window.url = "overlay.html";
        window.title = "Tovrelin";
        window.width = width;
        window.height = height;
        window.decorations = false;
        window.resizable = false;
        window.visible = false;
        window.focus = false;
        window.focusable = false;
        window.skip_taskbar = true;
        window.always_on_top = true;
        window.transparent = true;
        window.all_workspaces = true;
        std::string failure;
        if (!m_shell.create_window(window, failure))
            return failure.empty() ? std::string("the overlay window could not be built") : failure;
        // Already on the GTK thread here, where watch_overlay_moves has to be called.
        m_shell.watch_overlay_moves();
        return std::string();
    });
    return error.value_or(loop_ended);
}

void ShellOverlayWindow::make_not_focusable()
{
    on_gtk([this] { return m_shell.host().window_op(label, platform::WindowOp::SetNotFocusable); });
}

std::string ShellOverlayWindow::set_inner_size(int width, int height)
{
    auto done = on_gtk([this, width, height] { return m_shell.host().set_inner_size(label, width, height); });
    // No answer means the loop has ended; false from the host means no window with this label was
    // there.
    if (!done)
        return loop_ended;
    return *done ? std::string() : std::string(window_gone);
}

bool ShellOverlayWindow::visible()
{
    return on_gtk([this] {
        auto state = m_shell.host().window_state(label);
        return state && state->visible;
    }).value_or(false);
}

std::optional<platform::Monitor> ShellOverlayWindow::current_monitor()
{
    // value_or flattens on_gtk's optional and the host's own optional into one.
    return on_gtk([this] { return m_shell.host().window_monitor(label); }).value_or(std::nullopt);
}

std::optional<std::vector<platform::Monitor>> ShellOverlayWindow::monitors(std::string& error)
{
    auto listed = on_gtk([this] { return m_shell.host().monitors(); });
    // The error is set only for the ended loop; whatever the host listed is passed back as it
    // came.
    if (!listed)
        error = loop_ended;
    return listed;
}

std::optional<platform::Monitor> ShellOverlayWindow::primary_monitor()
{
    return on_gtk([this] { return m_shell.host().primary_monitor(); }).value_or(std::nullopt);
}

std::optional<platform::ScreenPoint> ShellOverlayWindow::cursor()
{
    return on_gtk([this] { return m_shell.host().cursor_position(); }).value_or(std::nullopt);
}

std::optional<platform::ScreenPoint> ShellOverlayWindow::outer_position()
{
    return on_gtk([this] { return m_shell.host().outer_position(label); }).value_or(std::nullopt);
}

std::string ShellOverlayWindow::set_outer_position(int x, int y)
{
    auto done = on_gtk([this, x, y] { return m_shell.host().move_window(label, platform::ScreenPoint { x, y }); });
    if (!done)
        return loop_ended;
    return *done ? std::string() : std::string(window_gone);
}

void ShellOverlayWindow::show()
{
    on_gtk([this] { return m_shell.host().window_op(label, platform::WindowOp::Show); });
}

void ShellOverlayWindow::hide()
{
    on_gtk([this] { return m_shell.host().window_op(label, platform::WindowOp::Hide); });
}

std::optional<std::uint64_t> ShellOverlayWindow::active_window()
{
    // Not posted: the window system is asked on the calling thread.
    return m_windows.foreground_window();
}

void ShellOverlayWindow::on_page_loaded(std::function<void()> handler)
{
    m_shell.on_page_loaded(label, std::move(handler));
}

void ShellOverlayWindow::activate(std::uint64_t window)
{
    (void)m_windows.activate_window(window);
}

}
