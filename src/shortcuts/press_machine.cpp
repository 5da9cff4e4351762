/*
 * Turns hotkey-thread callbacks into `global-shortcut` events for the front end. The constructor
 * copies each binding's slot name from the plan, so the binding index the hotkey thread reports
 * selects the slot. `m_awaiting_release` keeps one flag per binding for transforms whose event
 * waits for the release, and `m_holding` marks a hold-mode dictation between its press and the
 * release of its hold keys.
 */
#include "shortcuts/press_machine.h"

namespace tovrelin::shortcuts {

bool slot_may_start_dictation(std::string const& slot)
{
    // Only these six slot names are listed; copy, paste, scratchpad and transform slots never
    // reach the start-press observer.
    return slot == "dictation" || slot == "handsFree" || slot == "voiceCommand" || slot == "dictateToSlack" || slot == "dictateToEmail" || slot == "dictateToCalendar";
}

namespace {

bool slot_reads_selection(std::string const& slot)
{
    return slot.starts_with("transform:");
}

}

Json global_shortcut_event(char const* phase, char const* mode, std::string const& slot)
{
    Json payload = Json::object();
    payload["phase"] = phase;
    payload["mode"] = mode;
    payload["slot"] = slot;
    return payload;
}

HotkeyPressMachine::HotkeyPressMachine(AppHandle& app, RegistrationPlan const& plan, StartPressObserver on_start_press)
    : m_app(app)
    , m_on_start_press(std::move(on_start_press))
    , m_mode(plan.mode)
{
    for (auto const& binding : plan.bindings)
        m_slots.push_back(binding.slot);
    m_awaiting_release.assign(m_slots.size(), false);
}

void HotkeyPressMachine::combination_pressed(std::size_t binding)
{
    if (binding >= m_slots.size())
        return;
    std::string const& slot = m_slots[binding];
    // Only the dictation slot is special in hold mode; other slots fall through to the transform
    // or "activated" paths. A second press before hold_keys_released is dropped, so "pressed" is
    // sent once per hold.
    if (m_mode == ShortcutMode::Hold && slot == "dictation") {
        if (m_holding)
            return;
        m_holding = true;
        if (m_on_start_press)
            m_on_start_press();
        m_app.emit("global-shortcut", global_shortcut_event("pressed", mode_text(m_mode), slot));
        return;
    }
    if (slot_reads_selection(slot)) {
        m_awaiting_release[binding] = true;
        return;
    }
    if (m_on_start_press && slot_may_start_dictation(slot))
        m_on_start_press();
    m_app.emit("global-shortcut", global_shortcut_event("activated", mode_text(m_mode), slot));
}

void HotkeyPressMachine::combination_released(std::size_t binding)
{
    if (binding >= m_slots.size() || !m_awaiting_release[binding])
        return;
    m_awaiting_release[binding] = false;
    m_app.emit("global-shortcut", global_shortcut_event("activated", mode_text(m_mode), m_slots[binding]));
}

void HotkeyPressMachine::hold_keys_released()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_app.emit("global-shortcut", global_shortcut_event("released", mode_text(m_mode), "dictation"));
}

}
