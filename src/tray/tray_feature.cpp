/*
 * Holds the tray icon and the front end's last tray model, and rebuilds the icon's menu and
 * tooltip from that model whenever it is stored or an entry is clicked. set_tray_menu and
 * ready_to_quit arrive from the dispatcher, while clicks arrive on the icon's thread. The model
 * therefore sits behind a poisonable mutex, the icon behind its own mutex, and the quit state in
 * atomics. Quit either runs at once or goes through "quit-requested". Then whichever of
 * ready_to_quit and the delayed timer comes first calls finish_quit, which runs the quit callback
 * at most once.
 */
#include "tray/tray_feature.h"

#include "app/log.h"

namespace tovrelin::tray {

AppError tray_menu_error(std::string const& detail)
{
    return app_error_with_detail("trayMenuFailed", "Le menu de la zone de notification est indisponible.", detail);
}

TrayFeature::TrayFeature(CommandRegistry& registry, AppHandle& app, std::vector<std::uint8_t> icon_png, TrayFactory factory, std::function<void()> quit, AfterDelay after)
    : m_app(app)
    , m_icon_png(std::move(icon_png))
    , m_factory(std::move(factory))
    , m_quit(std::move(quit))
    , m_after(std::move(after))
{
    // An unrequested ready_to_quit is answered with null and changes nothing.
    registry.set("ready_to_quit", [this](CommandContext&) -> CommandResult {
        // Only an answer to our own request ends the program.
        if (m_quit_asked.load())
            finish_quit();
        return Json(nullptr);
    });
    // The reader only checks the shape and hands back the original JSON; set_tray_menu reads the
    // model again from it.
    registry.set_record_reader("TrayModel", [](Json const& value) -> Result<Json, std::string> {
        auto model = read_tray_model(value);
        if (!model)
            return std::move(model).error();
        return value;
    });
    registry.set("set_tray_menu", [this](CommandContext& context) -> CommandResult {
        auto model = read_tray_model(context.args.record("model"));
        // The reader's failure text becomes the detail of a trayMenuFailed error.
        if (!model)
            return tray_menu_error(model.error());
        Result<void> stored = store_tray_model(std::move(*model));
        if (!stored)
            return std::move(stored).error();
        return Json(nullptr);
    });
}

Result<void> TrayFeature::build_tray_icon()
{
    // An empty image is refused before the factory is called.
    if (m_icon_png.empty())
        return unknown_error("Icône Tovrelin indisponible");
    platform::TrayIconSettings settings { "tovrelin-status", "Tovrelin", m_icon_png, "Tovrelin" };
    // The click callback captures this object, so every entry clicked on the icon reaches
    // handle_tray_menu_event here.
    auto built = m_factory(std::move(settings), [this](std::string const& id) { handle_tray_menu_event(id); });
    if (!built) {
        // The program dictates all the same; the menu's commands then say
        // that the icon is missing.
        log_line("tray", "no tray icon: " + built.error());
        // Answers success: m_icon stays null, so build_menu then reports "icône absente" and
        // set_tray_tooltip does nothing.
        return {};
    }
    // The icon is published under the mutex because other threads read it through icon().
    std::lock_guard lock(m_icon_mutex);
    m_icon = std::move(*built);
    return {};
}

void TrayFeature::finish_quit()
{
    // exchange lets only the first caller through, so a ready_to_quit racing the timer still ends
    // the program once.
    if (!m_quit_done.exchange(true) && m_quit)
        m_quit();
}

std::shared_ptr<platform::TrayIcon> TrayFeature::icon() const
{
    std::lock_guard lock(m_icon_mutex);
    // Hands out a shared copy, so callers use the icon after the lock is released.
    return m_icon;
}

void TrayFeature::set_tray_tooltip(std::string const& tooltip)
{
    // Once a model is stored, its activity tooltip is the one build_menu sets, and outside
    // tooltips are dropped.
    if (m_model_stored.load())
        return;
    if (auto shown = icon())
        shown->set_tooltip(tooltip);
}

Result<void> TrayFeature::store_tray_model(TrayModel model)
{
    {
        // lock() yields nothing when the mutex is poisoned.
        auto slot = m_model.lock();
        if (!slot)
            return tray_menu_error("poisoned lock: another task failed inside");
        **slot = std::move(model);
        // Set while the lock is still held and before the menu is built, so outside tooltips stop
        // even if building fails.
        m_model_stored.store(true);
    }
    // Called after the lock is released, since build_menu takes the same lock itself.
    return build_menu();
}

Result<void> TrayFeature::build_menu()
{
    // Copies the model under the lock so the menu is built without holding it. The outer optional
    // is empty when the lock is poisoned; the inner one is empty before any model has been stored.
    std::optional<std::optional<TrayModel>> copy = m_model.with_locked([](std::optional<TrayModel>& model) { return model; });
    if (!copy)
        return tray_menu_error("poisoned lock: another task failed inside");
    // No model yet is not an error; the icon keeps its default menu.
    if (!*copy)
        return {};
    auto shown = icon();
    if (!shown)
        return tray_menu_error("icône absente");
    shown->set_menu(build_tray_menu(**copy));
    shown->set_tooltip(tray_tooltip(**copy));
    return {};
}

void TrayFeature::handle_tray_menu_event(std::string const& id)
{
    if (id == "tray-open") {
        m_app.show_main_window();
        return;
    }
    if (id == "tray-quit") {
        // Without a timer, Quit cannot wait for the page and quits at once.
        if (!m_after) {
            finish_quit();
            return;
        }
        // A second Quit click while waiting does nothing.
        if (m_quit_asked.exchange(true))
            return;
        m_app.emit("quit-requested", Json::object());
        // The timer ends the program after 2000 ms even if the page never answers ready_to_quit.
        m_after(quit_flush_limit, [this] { finish_quit(); });
        return;
    }
    std::optional<std::optional<TrayModel>> copy = m_model.with_locked([](std::optional<TrayModel>& model) { return model; });
    // A click is ignored when the model is unreadable or not yet stored.
    if (!copy || !*copy)
        return;
    std::optional<Json> command = tray_command_for_menu_id(id, **copy);
    if (!command)
        return;
    // Settings also brings the main window forward before the command is sent to the page.
    if ((*command)["command"] == "openSettings")
        m_app.show_main_window();
    m_app.emit("tray-command", *command);
    // A check entry the host toggled shows the model's state again until the
    // front end sends the next model.
    (void)build_menu();
}

}
