/*
 * Runs the mouse-button and Escape watcher threads that the front end turns on and off by command,
 * one slot each. Each setter stops whatever runs in its slot, then starts a new watcher through
 * InputWatch, waits for its start answer and keeps the thread only when it reports Started. The
 * mouse watcher reads the chosen button through a shared mutex, so a new button applies to every
 * later change it sees. The Escape watcher puts its failures in the shortcut status instead of
 * returning them.
 */
#include "shortcuts/trigger_watchers.h"

#include "app/log.h"
#include "shortcuts/trigger_waits.h"

#include <algorithm>

namespace tovrelin::shortcuts {

namespace {

AppError mouse_trigger_unavailable()
{
    return app_error("mouseTriggerUnavailable", "Déclencheur souris indisponible.");
}

class MouseSink final : public platform::MouseButtonEvents {
public:
    MouseSink(std::shared_ptr<PoisonableMutex<std::uint32_t>> button, AppHandle& app, StartPressObserver on_start_press)
        : m_button(std::move(button))
        , m_app(app)
        , m_on_start_press(std::move(on_start_press))
    {
    }

    void button_changed(std::uint32_t button, bool pressed) override
    {
        // When the button lock is unusable, there is no value and the change is ignored.
        auto chosen = m_button->with_locked([](std::uint32_t& value) { return value; });
        if (!chosen || *chosen != button)
            return;
        // The observer hears presses only, while both phases are emitted.
        if (pressed && m_on_start_press)
            m_on_start_press();
        Json payload = Json::object();
        payload["phase"] = pressed ? "pressed" : "released";
        m_app.emit("mouse-trigger", payload);
    }

private:
    std::shared_ptr<PoisonableMutex<std::uint32_t>> m_button;
    AppHandle& m_app;
    StartPressObserver m_on_start_press;
};

class EscapeSink final : public platform::EscapeEvents {
public:
    explicit EscapeSink(AppHandle& app)
        : m_app(app)
    {
    }

    // The event carries a null payload, and the sink keeps no state.
    void escape_pressed() override { m_app.emit("command-escape", nullptr); }

private:
    AppHandle& m_app;
};

// Stops with the bounded wait, then releases the thread object, so the slot is empty afterwards
// and a second call does nothing.
void stop_running(std::unique_ptr<platform::TriggerThread>& slot)
{
    if (slot) {
        slot->stop(thread_stop_wait);
        slot.reset();
    }
}

}

// The button starts at 2 until set_mouse_trigger stores another.
MouseTrigger::MouseTrigger(platform::InputWatch& input, AppHandle& app, StartPressObserver on_start_press)
    : m_input(input)
    , m_app(app)
    , m_on_start_press(std::move(on_start_press))
    , m_button(std::make_shared<PoisonableMutex<std::uint32_t>>(2u))
{
}

MouseTrigger::~MouseTrigger()
{
    if (auto slot = m_slot.lock())
        stop_running(**slot);
}

Result<void> MouseTrigger::set_mouse_trigger(bool enabled, std::int32_t button)
{
    // Clamped before the cast, so the value is never negative: -1 becomes 2 and 40 becomes 31. It
    // is stored even when the call then disables the trigger.
    auto clamped = static_cast<std::uint32_t>(std::clamp<std::int32_t>(button, 2, 31));
    {
        auto stored = m_button->lock();
        if (!stored)
            return mouse_trigger_unavailable();
        **stored = clamped;
    }
    {
        auto slot = m_slot.lock();
        if (!slot)
            return mouse_trigger_unavailable();
        // The slot lock is released here, so waiting up to start_answer_wait for the new watcher
        // happens without it held.
        stop_running(**slot);
    }
    if (!enabled)
        return {};

    auto started = m_input.start_mouse_watch(std::make_shared<MouseSink>(m_button, m_app, m_on_start_press));
    if (!started)
        return app_error_with_detail("mouseTriggerStartFailed", "Impossible de démarrer le déclencheur souris.", started.error());
    auto thread = std::move(started.value());
    auto answer = thread->wait_for_start(start_answer_wait);
    if (answer.kind == platform::TriggerStartAnswer::Kind::Refused) {
        thread->stop(thread_stop_wait);
        return app_error_with_detail("mouseTriggerStartFailed", "Impossible d’installer le crochet souris.", answer.detail);
    }
    if (answer.kind != platform::TriggerStartAnswer::Kind::Started) {
        thread->stop(thread_stop_wait);
        return app_error("mouseTriggerStartFailed", "Le déclencheur souris Linux ne répond pas.");
    }
    auto slot = m_slot.lock();
    if (!slot) {
        // A watcher without an owner could never be stopped again.
        thread->stop(thread_stop_wait);
        return mouse_trigger_unavailable();
    }
    **slot = std::move(thread);
    return {};
}

EscapeCancel::EscapeCancel(platform::InputWatch& input, AppHandle& app, ShortcutStatusRecord& status)
    : m_input(input)
    , m_app(app)
    , m_status(status)
{
}

EscapeCancel::~EscapeCancel()
{
    if (auto slot = m_slot.lock())
        stop_running(**slot);
}

Result<void> EscapeCancel::set_escape_cancel(bool active)
{
    auto slot = m_slot.lock();
    if (!slot)
        return unknown_error("Gestionnaire Échap indisponible.");
    // Unlike set_mouse_trigger, this keeps the slot lock for the whole start and wait.
    stop_running(**slot);
    if (!active)
        return {};

    auto started = m_input.start_escape_watch(std::make_shared<EscapeSink>(m_app));
    if (!started) {
        std::string text = "Le fil d’annulation Échap n’a pas démarré : " + started.error();
        log_line("escape", "the Escape watcher thread could not start: " + started.error());
        record_shortcut_error(m_status, text);
        return {};
    }
    auto thread = std::move(started.value());
    auto answer = thread->wait_for_start(start_answer_wait);
    if (answer.kind != platform::TriggerStartAnswer::Kind::Started) {
        thread->stop(thread_stop_wait);
        std::string text = "Le crochet Échap du Command Mode n’a pas pu être installé.";
        // An empty detail is logged as "no answer", which covers the case where the watcher never
        // replied.
        log_line("escape", "the Escape watcher could not be set up: " + (answer.detail.empty() ? std::string("no answer") : answer.detail));
        record_shortcut_error(m_status, text);
        return {};
    }
    **slot = std::move(thread);
    return {};
}

}
