#pragma once

#include "platform/monitor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::platform {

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
    // `handler` runs on the window's thread each time its page has loaded
    // (and can first hear events). Called once, before any window exists.
    // By value: the implementations keep it.
    virtual void on_page_loaded(std::function<void()> handler) { (void)handler; } // NOLINT(performance-unnecessary-value-param)
};

}
