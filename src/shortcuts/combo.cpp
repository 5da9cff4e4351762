/*
 * Turns shortcut text such as "Ctrl+Shift+M" into a ShortcutCombo. Each token between '+' signs is
 * trimmed and matched case-insensitively as a modifier or as the one main key. The keys are
 * gathered in the order written. The refusal texts are French, for the user. join_shortcut_combos
 * joins the non-blank texts with ", ".
 */
#include "shortcuts/combo.h"

#include "platform/global_hotkeys.h"
#include "text/ascii.h"
#include "text/white_space.h"

#include <charconv>

namespace tovrelin::shortcuts {

namespace {

namespace key = platform::key_code;
namespace modifier = platform::hotkey_modifier;

struct Modifier {
    std::uint32_t flag;
    std::uint32_t key;
};

std::optional<Modifier> modifier_of(std::string_view lowered)
{
    // "cmdorcontrol" maps to control.
    if (lowered == "alt" || lowered == "option")
        return Modifier { modifier::alt, key::alt };
    if (lowered == "ctrl" || lowered == "control" || lowered == "cmdorcontrol")
        return Modifier { modifier::control, key::control };
    if (lowered == "shift")
        return Modifier { modifier::shift, key::shift };
    if (lowered == "win" || lowered == "cmd" || lowered == "meta" || lowered == "super" || lowered == "command")
        return Modifier { modifier::super, key::super };
    return std::nullopt;
}

std::optional<std::uint16_t> main_key_of(std::string_view upper)
{
    if (upper == "SPACE")
        return key::space;
    if (upper == "ENTER" || upper == "RETURN")
        return key::enter;
    if (upper == "TAB")
        return key::tab;
    if (upper == "ESC" || upper == "ESCAPE")
        return key::escape;
    if (upper == "UP")
        return key::up;
    if (upper == "DOWN")
        return key::down;
    if (upper == "LEFT")
        return key::left;
    if (upper == "RIGHT")
        return key::right;
    // A single letter or digit uses its uppercase ASCII code as the key code: "m" becomes 'M', 77.
    if (upper.size() == 1 && ((upper[0] >= 'A' && upper[0] <= 'Z') || (upper[0] >= '0' && upper[0] <= '9')))
        return static_cast<std::uint16_t>(upper[0]);
    // Function keys: "F" alone is too short and falls through to refusal. "F12" gives key::f1 +
    // 11.
    if (upper.size() >= 2 && upper[0] == 'F') {
        auto digits = upper.substr(1);
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        unsigned number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt; // too many digits to be F1…F24
        // Numbers outside 1 to 24, such as F0 or F25, fall through to the refusal.
        if (number >= 1 && number <= 24)
            return static_cast<std::uint16_t>(key::f1 - 1 + number);
    }
    return std::nullopt;
}

}

Result<ShortcutCombo, std::string> parse_shortcut_combo(std::string_view text)
{
    ShortcutCombo combo;
    std::vector<std::uint32_t> keys;
    bool has_main = false;
    std::size_t start = 0;
    // The <= visits the empty token after a trailing '+'; setting start past the end stops the
    // loop. Empty tokens are skipped, so "Ctrl++" cannot name '+' as a key.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::string_view token = text::trim_white_space(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        start = plus == std::string_view::npos ? text.size() + 1 : plus + 1;
        if (token.empty())
            continue;
        if (auto found = modifier_of(text::ascii_lower(token))) {
            // A repeated modifier leaves the flags unchanged but is pushed into keys again.
            combo.modifiers |= found->flag;
            keys.push_back(found->key);
            continue;
        }
        // Only a second main key is refused, so modifiers may follow the main key: "M+Ctrl"
        // parses.
        if (has_main)
            return std::string("Le raccourci doit contenir une seule touche principale.");
        auto main = main_key_of(text::ascii_upper(token));
        if (!main)
            return "Touche « " + std::string(token) + " » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M.";
        has_main = true;
        combo.main_key = *main;
        keys.push_back(*main);
    }
    if (!has_main)
        return std::string("Choisissez une touche principale, par exemple Alt+Space.");
    // A combo needs at least one modifier.
    if (combo.modifiers == 0)
        return std::string("Ajoutez Alt, Ctrl, Shift ou Win pour éviter les déclenchements accidentels.");
    // Keys beyond the capacity of combo.keys are dropped, so key_count never exceeds it.
    combo.key_count = static_cast<std::uint32_t>(std::min<std::size_t>(keys.size(), combo.keys.size()));
    for (std::size_t i = 0; i < combo.key_count; ++i)
        combo.keys[i] = keys[i];
    return combo;
}

std::optional<std::string> join_shortcut_combos(std::vector<std::string> const& combos)
{
    std::string joined;
    bool any = false;
    for (auto const& combo : combos) {
        auto trimmed = text::trim_white_space(combo);
        // Blank entries are skipped; when all are blank, the result is nothing rather than an
        // empty string.
        if (trimmed.empty())
            continue;
        if (any)
            joined += ", ";
        joined += trimmed;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return joined;
}

}
