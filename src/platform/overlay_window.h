#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::platform {

// One monitor as the window system reports it, in physical pixels.
struct Monitor {
    std::optional<std::string> name;
    int x = 0, y = 0, width = 0, height = 0;
    int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
    double scale = 1.0;
};

struct ScreenPoint {
    int x = 0, y = 0;
};

// The dictation overlay's window: undecorated, kept above, never focused.
// Any thread; each call waits for the window system's answer.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;

    virtual bool exists() = 0;
    // Builds the hidden window at that logical inner size; empty text on
    // success, else the window system's error.
    virtual std::string create(int width, int height) = 0;
    virtual void make_not_focusable() = 0;
    virtual std::string set_inner_size(int width, int height) = 0;
    virtual bool visible() = 0;
    virtual std::optional<Monitor> current_monitor() = 0;
    // Nothing, with the reason in `error`, when they cannot be listed.
    virtual std::optional<std::vector<Monitor>> monitors(std::string& error) = 0;
    virtual std::optional<Monitor> primary_monitor() = 0;
    virtual std::optional<ScreenPoint> cursor() = 0;
    virtual std::optional<ScreenPoint> outer_position() = 0;
    virtual std::string set_outer_position(int x, int y) = 0;
    // Shows without activating and keeps it above the others.
    virtual void show() = 0;
    virtual void hide() = 0;
    // The desktop's active window, so that showing can give it back.
    virtual std::optional<std::uint64_t> active_window() = 0;
    virtual void activate(std::uint64_t window) = 0;
};

}
