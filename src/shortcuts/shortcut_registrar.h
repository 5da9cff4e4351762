#pragma once

#include "app/app_handle.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "platform/global_hotkeys.h"
#include "shortcuts/press_machine.h"
#include "shortcuts/registration_plan.h"
#include "shortcuts/shortcut_status.h"

#include <memory>
#include <optional>

namespace tovrelin::shortcuts {

// Replaces the whole set of global shortcuts at once: checks it, stops the
// running hotkey thread, starts a new one and waits for its answer. A set the
// desktop refuses gives way to the previous working set again, so a failed
// change never leaves the user without shortcuts.
class ShortcutRegistrar {
public:
    ShortcutRegistrar(platform::GlobalHotkeys& hotkeys, ShortcutStatusRecord& status, AppHandle& app, StartPressObserver on_start_press = {});
    ~ShortcutRegistrar();

    // Command thread; blocks up to about 2 s for the new thread's answer,
    // plus the stop of the previous one (also bounded).
    Result<void> register_shortcuts(ShortcutSettings const& settings);

private:
    struct Running {
        std::unique_ptr<platform::TriggerThread> thread;
        RegistrationPlan plan;
    };

    Result<std::unique_ptr<platform::TriggerThread>> start_confirmed(RegistrationPlan const& plan);
    void restore(RegistrationPlan plan);

    platform::GlobalHotkeys& m_hotkeys;
    ShortcutStatusRecord& m_status;
    AppHandle& m_app;
    StartPressObserver m_on_start_press;
    PoisonableMutex<std::optional<Running>> m_slot;
};

}
