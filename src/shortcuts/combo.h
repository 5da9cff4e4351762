#pragma once

#include "app/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::shortcuts {

// One parsed combination text such as "Ctrl+Shift+M".
struct ShortcutCombo {
    // How many entries of `keys` are used (at most 5).
    std::uint32_t key_count = 0;
    // OR of the platform::hotkey_modifier flags.
    std::uint32_t modifiers = 0;
    // The modifier keys and the main key in typing order, duplicates kept,
    // only the first five.
    std::array<std::uint32_t, 5> keys {};
    std::uint16_t main_key = 0;

    bool operator==(ShortcutCombo const&) const = default;
};

// The combination, or the French message saying why it is refused.
Result<ShortcutCombo, std::string> parse_shortcut_combo(std::string_view text);

// The trimmed non-blank entries joined by ", "; nothing when none remains.
std::optional<std::string> join_shortcut_combos(std::vector<std::string> const& combos);

}
