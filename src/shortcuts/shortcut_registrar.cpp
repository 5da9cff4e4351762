/*
 * Swaps the running hotkey thread for one built from a new plan; m_slot holds the running thread
 * together with its plan. register_shortcuts checks the settings, takes the old thread out and
 * stops it under the lock, starts the new one with the lock released, then stores it. On failure
 * restore starts the previous plan again. start_confirmed starts a thread, waits for its answer,
 * and stops the thread itself on refusal or silence.
 */
#include "shortcuts/shortcut_registrar.h"

#include "app/log.h"
#include "shortcuts/press_machine.h"
#include "shortcuts/trigger_waits.h"

namespace tovrelin::shortcuts {

namespace {

AppError registrar_unavailable()
{
    return unknown_error("Gestionnaire de raccourci indisponible.");
}

}

ShortcutRegistrar::ShortcutRegistrar(platform::GlobalHotkeys& hotkeys, ShortcutStatusRecord& status, AppHandle& app, StartPressObserver on_start_press)
    : m_hotkeys(hotkeys)
    , m_status(status)
    , m_app(app)
    , m_on_start_press(std::move(on_start_press))
{
}

ShortcutRegistrar::~ShortcutRegistrar()
{
    // When the lock is unusable or nothing runs, no thread is stopped.
    if (auto slot = m_slot.lock(); slot && **slot)
        (**slot)->thread->stop(thread_stop_wait);
}

Result<std::unique_ptr<platform::TriggerThread>> ShortcutRegistrar::start_confirmed(RegistrationPlan const& plan)
{
    auto started = m_hotkeys.start(plan.hotkey_set(), std::make_shared<HotkeyPressMachine>(m_app, plan, m_on_start_press));
    if (!started)
        return app_error_with_detail("shortcutStartFailed", "Impossible de démarrer le raccourci global", started.error());
    auto thread = std::move(started.value());
    auto answer = thread->wait_for_start(start_answer_wait);
    switch (answer.kind) {
    case platform::TriggerStartAnswer::Kind::Started:
        return thread;
    case platform::TriggerStartAnswer::Kind::Refused: {
        thread->stop(thread_stop_wait);
        // refused_binding comes from the hotkey thread, so it is checked against both lists; out
        // of range, the message gets an empty slot name and the log falls back to it.
        std::string slot = answer.refused_binding < plan.bindings.size() ? plan.bindings[answer.refused_binding].slot : std::string();
        log_line("shortcuts", "grab of " + (answer.refused_binding < plan.texts.size() ? plan.texts[answer.refused_binding] : slot) + " refused: " + answer.detail);
        return unknown_error("Le raccourci « " + slot + " » est déjà utilisé par Linux ou une autre application.");
    }
    case platform::TriggerStartAnswer::Kind::NoAnswer:
        // NoAnswer, like any kind not listed, reaches the stop below.
        break;
    }
    thread->stop(thread_stop_wait);
    return unknown_error("Le raccourci global Linux ne répond pas.");
}

void ShortcutRegistrar::restore(RegistrationPlan plan)
{
    auto restored = start_confirmed(plan);
    if (!restored) {
        log_line("shortcuts", "the previous shortcuts could not be registered again: " + restored.error().text());
        return;
    }
    auto slot = m_slot.lock();
    if (!slot) {
        (*restored)->stop(thread_stop_wait);
        return;
    }
    **slot = Running { std::move(*restored), std::move(plan) };
}

Result<void> ShortcutRegistrar::register_shortcuts(ShortcutSettings const& settings)
{
    auto checked = plan_registration(settings);
    if (!checked)
        return checked.error();
    RegistrationPlan plan = std::move(checked.value());
    char const* mode = mode_text(plan.mode);

    std::optional<RegistrationPlan> previous;
    {
        auto slot = m_slot.lock();
        if (!slot)
            return registrar_unavailable();
        // std::exchange empties the slot at once, so no Running is stored while the new thread
        // starts.
        if (auto running = std::exchange(**slot, std::nullopt)) {
            // The old grabs must be gone before the new thread grabs the same keys.
            running->thread->stop(thread_stop_wait);
            previous = std::move(running->plan);
        }
    }

    auto started = start_confirmed(plan);
    if (!started) {
        // Recorded before restore, so the status still tells why the new set failed even when the
        // previous set comes back.
        record_shortcut_error(m_status, started.error().text());
        if (previous)
            restore(std::move(*previous));
        return started.error();
    }

    {
        auto slot = m_slot.lock();
        if (!slot) {
            // Nobody could stop a thread left running without an owner, and
            // its grabs would refuse every later registration.
            (*started)->stop(thread_stop_wait);
            return registrar_unavailable();
        }
        **slot = Running { std::move(*started), std::move(plan) };
    }

    // The status changes only after the new thread is stored; the fresh status has no last_error,
    // which clears an earlier failure.
    auto status = m_status.lock();
    if (!status)
        return unknown_error("Diagnostic raccourci indisponible.");
    **status = status_after_registration(settings, mode);
    return {};
}

}
