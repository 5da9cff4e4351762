/*
 * Declares the overlay's page state, its JSON form, the Overlay interface and the window-backed
 * controller that implements it. OverlayController keeps all its mutable state in one
 * PoisonableMutex<OverlayShared>, which shared() also exposes to other code. The failure hide is
 * started through the injected StartTimer, so it runs on the window's thread rather than the
 * caller's.
 */
#pragma once

#include "app/app_handle.h"
#include "app/json.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "overlay/overlay_positions.h"
#include "platform/overlay_window.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovrelin::overlay {

// What the page draws: the record's fields that the `overlay-state` event carries.
struct OverlayState {
    // Also the style save_position falls back to when the state cannot be read.
    std::string style = "classic";
    std::string shortcut;
    std::int32_t elapsed = 0;
    // Clamped to 0..1 by update; a NaN is kept and sent as null.
    float level = 0;
    bool listening = false;
    // Holds parse_phase's canonical form. The value failed starts the timed hide.
    std::string phase = "listening";
    std::string message;
    bool operator==(OverlayState const&) const = default;
};

Json state_json(OverlayState const& state);

// The one overlay record of the process.
struct OverlayShared {
    OverlayState state;
    OverlayPositions positions;
    // Raised by each show and each phase change. A failure timer hides the overlay only while it
    // still holds the value that timer captured.
    std::uint64_t generation = 0;
};

// Runs `work` once after `delay`, on the thread the window lives on.
using StartTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

// The dictation overlay as the rest of the program drives it.
class Overlay {
public:
    virtual ~Overlay() = default;
    virtual Result<void> show(std::string const& style, std::string const& shortcut) = 0;
    virtual Result<void> update(std::int32_t elapsed, float level, bool listening) = 0;
    virtual Result<void> set_phase(std::string const& phase, std::optional<std::string> const& message) = 0;
    virtual Result<void> set_style(std::string const& style) = 0;
    virtual void hide() = 0;
    virtual Result<void> reset_position() = 0;
};

class OverlayController final : public Overlay {
public:
    // `positions_file` empty: nothing is remembered across runs.
    OverlayController(platform::OverlayWindow& window, AppHandle& app, std::filesystem::path positions_file, StartTimer start_timer);

    Result<void> show(std::string const& style, std::string const& shortcut) override;
    Result<void> update(std::int32_t elapsed, float level, bool listening) override;
    Result<void> set_phase(std::string const& phase, std::optional<std::string> const& message) override;
    Result<void> set_style(std::string const& style) override;
    void hide() override;
    Result<void> reset_position() override;

    // The window's move handler.
    void save_position();

    // How long a failed phase stays on screen before its timer hides the overlay.
    static constexpr std::chrono::milliseconds failure_delay { 4000 };

    // The same lock the controller's methods take. Holding it from outside blocks their state
    // changes until it is released.
    PoisonableMutex<OverlayShared>& shared() { return m_shared; }

private:
    Result<void> create_window(std::string const& style);
    Result<void> resize(std::string const& style);
    Result<platform::Monitor> choose_monitor();
    Result<void> place(bool use_default);
    void load_positions_if_empty(OverlayShared& shared);
    void emit_state(OverlayState const& state);
    void failure_timer(std::uint64_t generation);

    platform::OverlayWindow& m_window;
    AppHandle& m_app;
    std::filesystem::path m_positions_file;
    StartTimer m_start_timer;
    PoisonableMutex<OverlayShared> m_shared;
};

}
