#pragma once

#include "app/app_handle.h"
#include "app/feature.h"
#include "app/poisonable_mutex.h"
#include "platform/tray_icon.h"
#include "tray/tray_model.h"
#include "tray/tray_tooltip.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::tray {

// Runs work once a delay has passed, on any thread but the caller's.
using AfterDelay = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

// How long Quit waits for the page to write what it still holds.
inline constexpr std::chrono::milliseconds quit_flush_limit { 2000 };

// How the tray reaches the desktop; tests give their own.
using TrayFactory = std::function<Result<std::unique_ptr<platform::TrayIcon>, std::string>(platform::TrayIconSettings, std::function<void(std::string const&)> on_click)>;

// The tray icon "tovrelin-status" and its menu, described by the front end's
// last model. Registers set_tray_menu and the TrayModel reader.
class TrayFeature final : public Feature, public TrayTooltip {
public:
    // `quit` ends the program in order; it is called on the thread that
    // serves the icon or the timer's, and must not wait for either. With
    // `after`, Quit first asks the page to write what it still holds
    // ("quit-requested") and quits when it answers ready_to_quit or after
    // quit_flush_limit, whichever comes first; without, at once.
    TrayFeature(CommandRegistry& registry, AppHandle& app, std::vector<std::uint8_t> icon_png, TrayFactory factory, std::function<void()> quit, AfterDelay after = {});

    // Once, at set-up, on the thread whose main context serves the icon (the
    // GTK thread). Fails with "Icône Tovrelin indisponible" without an icon
    // image; a desktop without a session bus only loses the icon (logged).
    Result<void> build_tray_icon();
    // Any thread; never blocks. Ignored once the front end's model is in
    // place: its tooltips follow the activity.
    void set_tray_tooltip(std::string const& tooltip) override;
    // The thread that serves the icon: a click on the entry `id`.
    void handle_tray_menu_event(std::string const& id);

private:
    Result<void> store_tray_model(TrayModel model);
    Result<void> build_menu();
    std::shared_ptr<platform::TrayIcon> icon() const;
    void finish_quit();

    AppHandle& m_app;
    std::vector<std::uint8_t> m_icon_png;
    TrayFactory m_factory;
    std::function<void()> m_quit;
    AfterDelay m_after;
    std::atomic<bool> m_quit_asked { false };
    std::atomic<bool> m_quit_done { false };
    PoisonableMutex<std::optional<TrayModel>> m_model;
    std::atomic<bool> m_model_stored { false };
    mutable std::mutex m_icon_mutex;
    std::shared_ptr<platform::TrayIcon> m_icon;
};

// trayMenuFailed "Le menu de la zone de notification est indisponible." with the detail.
AppError tray_menu_error(std::string const& detail);

}
