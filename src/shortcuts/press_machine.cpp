#include "shortcuts/press_machine.h"

namespace tovrelin::shortcuts {

Json global_shortcut_event(char const* phase, char const* mode, std::string const& slot)
{
    Json payload = Json::object();
    payload["phase"] = phase;
    payload["mode"] = mode;
    payload["slot"] = slot;
    return payload;
}

HotkeyPressMachine::HotkeyPressMachine(AppHandle& app, RegistrationPlan const& plan)
    : m_app(app)
    , m_mode(plan.mode)
{
    for (auto const& binding : plan.bindings)
        m_slots.push_back(binding.slot);
}

void HotkeyPressMachine::combination_pressed(std::size_t binding)
{
    if (binding >= m_slots.size())
        return;
    std::string const& slot = m_slots[binding];
    if (m_mode == ShortcutMode::Hold && slot == "dictation") {
        if (m_holding)
            return;
        m_holding = true;
        m_app.emit("global-shortcut", global_shortcut_event("pressed", mode_text(m_mode), slot));
        return;
    }
    m_app.emit("global-shortcut", global_shortcut_event("activated", mode_text(m_mode), slot));
}

void HotkeyPressMachine::hold_keys_released()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_app.emit("global-shortcut", global_shortcut_event("released", mode_text(m_mode), "dictation"));
}

}
