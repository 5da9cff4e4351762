#pragma once

#include "app/app_handle.h"
#include "platform/global_hotkeys.h"
#include "shortcuts/registration_plan.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tovrelin::shortcuts {

// Called on a trigger's own thread for a press that may start a dictation,
// before its event goes to the front end. Must return at once.
using StartPressObserver = std::function<void()>;

// Whether a press of the slot may start a dictation.
bool slot_may_start_dictation(std::string const& slot);

// The `global-shortcut` payload: {"phase","mode","slot"} in this order.
Json global_shortcut_event(char const* phase, char const* mode, std::string const& slot);

// Turns the hotkey thread's presses into `global-shortcut` events: in hold
// mode the dictation slot gives "pressed" once and "released" when its keys
// are let go; a custom transform gives "activated" when its main key is let
// go, since it reads the focused field's selection, and while the key is
// down our grab keeps the focus from that field; everything else gives
// "activated" at the press.
class HotkeyPressMachine final : public platform::HotkeyEvents {
public:
    HotkeyPressMachine(AppHandle& app, RegistrationPlan const& plan, StartPressObserver on_start_press = {});

    // Hotkey thread.
    void combination_pressed(std::size_t binding) override;
    void hold_keys_released() override;
    void combination_released(std::size_t binding) override;

private:
    AppHandle& m_app;
    StartPressObserver m_on_start_press;
    ShortcutMode m_mode;
    std::vector<std::string> m_slots;
    // Per binding: pressed, and its event waits for the release.
    std::vector<bool> m_awaiting_release;
    bool m_holding = false;
};

}
