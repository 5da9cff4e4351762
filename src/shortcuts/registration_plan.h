#pragma once

#include "app/result.h"
#include "platform/global_hotkeys.h"
#include "shortcuts/combo.h"

#include <string>
#include <utility>
#include <vector>

namespace tovrelin::shortcuts {

// The arguments of `register_shortcuts`, absent lists already empty.
struct ShortcutSettings {
    std::vector<std::string> dictation;
    std::vector<std::string> copy;
    std::vector<std::string> paste;
    std::vector<std::string> scratchpad;
    std::vector<std::string> voice_command;
    std::vector<std::string> hands_free;
    std::vector<std::string> dictate_to_slack;
    std::vector<std::string> dictate_to_email;
    std::vector<std::string> dictate_to_calendar;
    // [slot id, combination text]
    std::vector<std::pair<std::string, std::string>> transforms;
    std::string mode;
};

enum class ShortcutMode {
    Toggle = 1,
    Hold,
};
char const* mode_text(ShortcutMode mode);

// A checked registration, ready for the hotkey thread.
struct RegistrationPlan {
    ShortcutMode mode = ShortcutMode::Toggle;
    // In binding order: the nine fixed slots, then the transforms.
    std::vector<platform::HotkeyBinding> bindings;
    // The trimmed text of each binding, in the same order.
    std::vector<std::string> texts;
    // Every dictation combination, blank entries included in the check.
    std::vector<ShortcutCombo> hold_list;

    // What the hotkey thread is given; hold keys only in hold mode.
    platform::HotkeySet hotkey_set() const;
};

// Checks the mode, the combinations, their number and their collisions, in
// that order; the first refusal is the answer (codes shortcutModeInvalid,
// shortcutInvalid, shortcutCollision).
Result<RegistrationPlan> plan_registration(ShortcutSettings const& settings);

}
