/*
 * Drives the dictation overlay window and keeps its state in one mutex-guarded record: the page
 * state, saved per-screen positions and a generation counter. show and set_phase change the record
 * under the lock, then create, size, place and show the window without holding it. Each change
 * ends by emitting the whole state as overlay-state if the window exists. The generation lets the
 * delayed hide after a failed phase tell whether a later show or phase replaced that failure.
 * Positions load lazily from the file and are written back on each save and reset.
 */
#include "overlay/overlay_controller.h"

#include "app/app_error.h"
#include "overlay/overlay_geometry.h"
#include "overlay/overlay_style.h"

#include <algorithm>
#include <cmath>

namespace tovrelin::overlay {

namespace {

AppError style_invalid() { return app_error("overlayStyleInvalid", "Style d’overlay inconnu."); }
AppError phase_invalid() { return app_error("overlayPhaseInvalid", "Phase d’overlay inconnue."); }
constexpr std::string_view monitor_message = "Aucun écran n’est disponible pour l’overlay.";

}

Json state_json(OverlayState const& state)
{
    Json json = Json::object();
    json["style"] = state.style;
    json["shortcut"] = state.shortcut;
    json["elapsed"] = state.elapsed;
    // JSON has no NaN, so a non-finite level is sent as null.
    json["level"] = std::isfinite(state.level) ? Json(state.level) : Json(nullptr);
    json["listening"] = state.listening;
    json["phase"] = state.phase;
    json["message"] = state.message;
    return json;
}

OverlayController::OverlayController(platform::OverlayWindow& window, AppHandle& app, std::filesystem::path positions_file, StartTimer start_timer)
    : m_window(window)
    , m_app(app)
    , m_positions_file(std::move(positions_file))
    , m_start_timer(std::move(start_timer))
{
    // A state sent while the new window's page was still loading is lost;
    // the loaded page gets the current one.
    m_window.on_page_loaded([this] {
        // The state is copied under the lock and emitted after the lock is released.
        if (auto state = m_shared.with_locked([](OverlayShared& shared) { return shared.state; }))
            emit_state(*state);
    });
}

void OverlayController::load_positions_if_empty(OverlayShared& shared)
{
    // The file is read only while no screen is remembered, so positions saved during this run are
    // not overwritten by it.
    if (shared.positions.screens.empty() && !m_positions_file.empty())
        shared.positions = load_positions(m_positions_file);
}

void OverlayController::emit_state(OverlayState const& state)
{
    // Without a window nothing is emitted; the page-loaded handler sends the current state once
    // the page is ready.
    if (m_window.exists())
        m_app.emit("overlay-state", state_json(state));
}

Result<void> OverlayController::show(std::string const& style, std::string const& shortcut)
{
    auto canonical = parse_style(style);
    if (!canonical)
        return style_invalid();
    {
        auto shared = m_shared.lock();
        if (!shared)
            return errors::overlay_unavailable();
        load_positions_if_empty(**shared);
        OverlayState& state = (*shared)->state;
        state.style = *canonical;
        state.shortcut = shortcut;
        state.listening = true;
        state.elapsed = 0;
        state.level = 0;
        state.phase = "listening";
        state.message.clear();
        // Raising the generation invalidates the timer of any earlier failed phase. A show within
        // the 4000 ms delay is therefore not hidden by it.
        ++(*shared)->generation;
    }
    return create_window(*canonical);
}

Result<void> OverlayController::create_window(std::string const& style)
{
    // Recorded before the window is created or shown, so focus can be handed back to this window
    // if showing the overlay took it.
    std::optional<std::uint64_t> const foreground = m_window.active_window();
    if (!m_window.exists()) {
        LogicalSize const size = size_for_style(style);
        std::string const error = m_window.create(size.width, size.height);
        if (!error.empty())
            return app_error_with_detail("overlayCreateFailed", "Impossible de créer l’overlay de dictée.", error);
    }
    m_window.make_not_focusable();
    if (auto resized = resize(style); !resized)
        return resized.error();
    if (auto placed = place(false); !placed)
        return placed.error();
    m_window.show();
    if (foreground && m_window.active_window() != foreground)
        m_window.activate(*foreground);
    auto state = m_shared.with_locked([](OverlayShared& shared) { return shared.state; });
    if (!state)
        return errors::overlay_unavailable();
    emit_state(*state);
    return {};
}

Result<void> OverlayController::resize(std::string const& style)
{
    LogicalSize const size = size_for_style(style);
    std::string const error = m_window.set_inner_size(size.width, size.height);
    if (!error.empty())
        return app_error_with_detail("overlayResizeFailed", "Impossible de redimensionner l’overlay.", error);
    return {};
}

Result<platform::Monitor> OverlayController::choose_monitor()
{
    // Order of choice: the monitor the visible window is on, then the one under the cursor, then
    // the primary, then the first listed. If there is none, the result is
    // overlayMonitorUnavailable.
    if (m_window.visible())
        if (auto current = m_window.current_monitor())
            return *current;
    std::string error;
    auto monitors = m_window.monitors(error);
    if (!monitors)
        return app_error_with_detail("overlayMonitorUnavailable", monitor_message, error);
    if (auto cursor = m_window.cursor())
        if (auto under = monitor_at(*monitors, *cursor))
            return *under;
    if (auto primary = m_window.primary_monitor())
        return *primary;
    if (!monitors->empty())
        return monitors->front();
    return app_error("overlayMonitorUnavailable", monitor_message);
}

Result<void> OverlayController::place(bool use_default)
{
    auto monitor = choose_monitor();
    if (!monitor)
        return monitor.error();
    auto style = m_shared.with_locked([](OverlayShared& shared) { return shared.state.style; });
    if (!style)
        return errors::overlay_unavailable();
    std::optional<NormalizedPosition> saved;
    // use_default skips the saved position, so reset_position sends the window to place_on's
    // default spot.
    if (!use_default)
        m_shared.with_locked([&](OverlayShared& shared) {
            auto found = shared.positions.screens.find(screen_key(*monitor));
            if (found != shared.positions.screens.end())
                saved = found->second;
            // The true only gives with_locked a value; saved is filled through the capture.
            return true;
        });
    // A null pointer asks place_on for its default position.
    platform::ScreenPoint const at = place_on(*monitor, size_for_style(*style), saved ? &*saved : nullptr);
    std::string const error = m_window.set_outer_position(at.x, at.y);
    if (!error.empty())
        return app_error_with_detail("overlayMoveFailed", "Impossible de positionner l’overlay.", error);
    return {};
}

Result<void> OverlayController::update(std::int32_t elapsed, float level, bool listening)
{
    auto state = m_shared.with_locked([&](OverlayShared& shared) {
        // Example: elapsed -3 is stored as 0, and a level of 1.7 as 1.0.
        shared.state.elapsed = std::max<std::int32_t>(0, elapsed);
        // A NaN level is kept as sent: the event writes it as null.
        shared.state.level = std::isnan(level) ? level : std::clamp(level, 0.0f, 1.0f);
        shared.state.listening = listening;
        return shared.state;
    });
    if (!state)
        return errors::overlay_unavailable();
    emit_state(*state);
    return {};
}

Result<void> OverlayController::set_phase(std::string const& phase, std::optional<std::string> const& message)
{
    auto canonical = parse_phase(phase);
    if (!canonical)
        return phase_invalid();
    auto generation = m_shared.with_locked([&](OverlayShared& shared) {
        load_positions_if_empty(shared);
        shared.state.phase = *canonical;
        // A phase sent without a message clears the previous one.
        shared.state.message = message ? normalise_message(*message) : std::string();
        // The raised generation is returned so the failure timer below can recognise this exact
        // phase change.
        return ++shared.generation;
    });
    if (!generation)
        return errors::overlay_unavailable();
    // A failed phase recreates and shows the window even if it was hidden, then schedules a hide
    // after failure_delay.
    if (*canonical == "failed") {
        auto style = m_shared.with_locked([](OverlayShared& shared) { return shared.state.style; });
        if (!style)
            return errors::overlay_unavailable();
        if (auto created = create_window(*style); !created)
            return created.error();
        std::uint64_t const remembered = *generation;
        // The callback captures this, so the controller has to outlive the timer it starts.
        m_start_timer(failure_delay, [this, remembered] { failure_timer(remembered); });
        return {};
    }
    auto state = m_shared.with_locked([](OverlayShared& shared) { return shared.state; });
    if (!state)
        return errors::overlay_unavailable();
    emit_state(*state);
    return {};
}

void OverlayController::failure_timer(std::uint64_t generation)
{
    // Example: a failure at generation 5 followed by a show that raises it to 6 leaves the timer's
    // 5 unmatched, and nothing is hidden. A poisoned lock also counts as no match.
    auto still_failed = m_shared.with_locked([&](OverlayShared& shared) { return shared.state.phase == "failed" && shared.generation == generation; });
    if (still_failed.value_or(false))
        hide();
}

Result<void> OverlayController::set_style(std::string const& style)
{
    auto canonical = parse_style(style);
    if (!canonical)
        return style_invalid();
    // with_locked yields nothing for a poisoned lock, which the negation catches.
    if (!m_shared.with_locked([&](OverlayShared& shared) { shared.state.style = *canonical; return true; }))
        return errors::overlay_unavailable();
    // With no window, only the stored style changes; the next show sizes and places the window.
    if (!m_window.exists())
        return {};
    if (auto resized = resize(*canonical); !resized)
        return resized.error();
    if (auto placed = place(false); !placed)
        return placed.error();
    auto state = m_shared.with_locked([](OverlayShared& shared) { return shared.state; });
    if (!state)
        return errors::overlay_unavailable();
    emit_state(*state);
    return {};
}

void OverlayController::hide()
{
    if (!m_window.exists())
        return;
    // Saved before hiding, while the window is visible and choose_monitor still takes the monitor
    // it is on.
    save_position();
    m_window.hide();
}

void OverlayController::save_position()
{
    auto at = m_window.outer_position();
    if (!at)
        return;
    auto monitor = choose_monitor();
    if (!monitor)
        return;
    // When the state cannot be read, the classic size is used for the calculation.
    std::string const style = m_shared.with_locked([](OverlayShared& shared) { return shared.state.style; }).value_or("classic");
    NormalizedPosition const position = position_to_save(*monitor, size_for_style(style), *at);
    // The lock is taken again only after the monitor query, which ran without it.
    auto shared = m_shared.lock();
    if (!shared)
        return;
    (*shared)->positions.screens[screen_key(*monitor)] = position;
    // Held across the write, so two saves never interleave their files.
    if (!m_positions_file.empty())
        write_positions(m_positions_file, (*shared)->positions);
}

Result<void> OverlayController::reset_position()
{
    {
        auto shared = m_shared.lock();
        if (!shared)
            return errors::overlay_unavailable();
        (*shared)->positions.screens.clear();
        if (!m_positions_file.empty())
            write_positions(m_positions_file, (*shared)->positions);
    }
    // An existing window moves to the default spot at once; otherwise the next show places it with
    // no saved position.
    if (m_window.exists())
        return place(true);
    return {};
}

}
