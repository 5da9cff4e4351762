#pragma once

#include "platform/overlay_window.h"
#include "platform/window_system.h"
#include "shell/shell.h"

namespace tovrelin::shell {

// The dictation overlay as a window of the shell: "overlay.html" in the
// window labelled "overlay", undecorated, transparent, kept above, on every
// workspace, out of the task list and never focused. Each call runs on the
// GTK thread: inline when made there (the move handler, the failure timer),
// else posted and waited for; once the loop has ended every call fails or
// answers nothing.
class ShellOverlayWindow final : public platform::OverlayWindow {
public:
    // `windows` gives the desktop's active window back when showing took it.
    ShellOverlayWindow(Shell& shell, platform::WindowSystem& windows);

    static constexpr char const* label = "overlay";

    bool exists() override;
    std::string create(int width, int height) override;
    void make_not_focusable() override;
    std::string set_inner_size(int width, int height) override;
    bool visible() override;
    std::optional<platform::Monitor> current_monitor() override;
    std::optional<std::vector<platform::Monitor>> monitors(std::string& error) override;
    std::optional<platform::Monitor> primary_monitor() override;
    std::optional<platform::ScreenPoint> cursor() override;
    std::optional<platform::ScreenPoint> outer_position() override;
    std::string set_outer_position(int x, int y) override;
    void show() override;
    void hide() override;
    std::optional<std::uint64_t> active_window() override;
    void activate(std::uint64_t window) override;
    void on_page_loaded(std::function<void()> handler) override;

private:
    template<typename Work>
    auto on_gtk(Work work) -> std::optional<decltype(work())>;

    Shell& m_shell;
    platform::WindowSystem& m_windows;
};

}
