#pragma once

#include "app/app_handle.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "platform/input_watch.h"
#include "shortcuts/press_machine.h"
#include "shortcuts/shortcut_status.h"

#include <cstdint>
#include <memory>

namespace tovrelin::shortcuts {

// The mouse button that starts and stops a dictation.
class MouseTrigger {
public:
    // `on_start_press` hears every press of the button (each may start a
    // dictation), before its event.
    MouseTrigger(platform::InputWatch& input, AppHandle& app, StartPressObserver on_start_press = {});
    ~MouseTrigger();

    // Command thread. Stores the button (clamped to 2…31), stops the running
    // watcher and, when enabled, starts a new one and waits up to about 2 s
    // for it to confirm.
    Result<void> set_mouse_trigger(bool enabled, std::int32_t button);

private:
    platform::InputWatch& m_input;
    AppHandle& m_app;
    StartPressObserver m_on_start_press;
    // Read by the watcher for every button change, hence shared with it.
    std::shared_ptr<PoisonableMutex<std::uint32_t>> m_button;
    PoisonableMutex<std::unique_ptr<platform::TriggerThread>> m_slot;
};

// Escape pressed on the real keyboard in any application, while the front
// end wants to hear of it (a dictation records or a voice command is armed).
class EscapeCancel {
public:
    EscapeCancel(platform::InputWatch& input, AppHandle& app, ShortcutStatusRecord& status);
    ~EscapeCancel();

    // Command thread. Replaces the running watcher by a new one (active) or
    // stops it. A watcher that cannot work is recorded in the shortcut status
    // and logged; the call itself succeeds. Waits up to about 2 s for the new
    // watcher to be in place, so that an Escape pressed right after the call
    // is seen.
    Result<void> set_escape_cancel(bool active);

private:
    platform::InputWatch& m_input;
    AppHandle& m_app;
    ShortcutStatusRecord& m_status;
    PoisonableMutex<std::unique_ptr<platform::TriggerThread>> m_slot;
};

}
