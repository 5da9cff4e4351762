#include "shortcuts/combo.h"

#include "platform/global_hotkeys.h"

#include <charconv>

namespace tovrelin::shortcuts {

namespace {

namespace key = platform::key_code;
namespace modifier = platform::hotkey_modifier;

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Length of the Unicode white space character that starts `text` (UTF-8),
// 0 when it starts with something else.
std::size_t white_space_prefix(std::string_view text)
{
    if (text.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(0);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D))
        return 1;
    if (b0 == 0xC2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2;
    if (text.size() >= 3) {
        unsigned b1 = byte(1), b2 = byte(2);
        if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80)
            return 3; // U+1680
        if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3; // U+2000–U+200A, U+2028, U+2029, U+202F
        if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F)
            return 3; // U+205F
        if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)
            return 3; // U+3000
    }
    return 0;
}

std::size_t white_space_suffix(std::string_view text)
{
    for (std::size_t length : { 1u, 2u, 3u }) {
        if (text.size() >= length && white_space_prefix(text.substr(text.size() - length)) == length)
            return length;
    }
    return 0;
}

struct Modifier {
    std::uint32_t flag;
    std::uint32_t key;
};

std::optional<Modifier> modifier_of(std::string_view lowered)
{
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
    if (upper.size() == 1 && ((upper[0] >= 'A' && upper[0] <= 'Z') || (upper[0] >= '0' && upper[0] <= '9')))
        return static_cast<std::uint16_t>(upper[0]);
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
        if (number >= 1 && number <= 24)
            return static_cast<std::uint16_t>(key::f1 - 1 + number);
    }
    return std::nullopt;
}

}

std::string_view trim_white_space(std::string_view text)
{
    while (std::size_t n = white_space_prefix(text))
        text.remove_prefix(n);
    while (std::size_t n = white_space_suffix(text))
        text.remove_suffix(n);
    return text;
}

Result<ShortcutCombo, std::string> parse_shortcut_combo(std::string_view text)
{
    ShortcutCombo combo;
    std::vector<std::uint32_t> keys;
    bool has_main = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::string_view token = trim_white_space(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        start = plus == std::string_view::npos ? text.size() + 1 : plus + 1;
        if (token.empty())
            continue;
        if (auto found = modifier_of(ascii_lower(token))) {
            combo.modifiers |= found->flag;
            keys.push_back(found->key);
            continue;
        }
        if (has_main)
            return std::string("Le raccourci doit contenir une seule touche principale.");
        auto main = main_key_of(ascii_upper(token));
        if (!main)
            return "Touche « " + std::string(token) + " » non prise en charge. Exemple : Alt+Space ou Ctrl+Shift+M.";
        has_main = true;
        combo.main_key = *main;
        keys.push_back(*main);
    }
    if (!has_main)
        return std::string("Choisissez une touche principale, par exemple Alt+Space.");
    if (combo.modifiers == 0)
        return std::string("Ajoutez Alt, Ctrl, Shift ou Win pour éviter les déclenchements accidentels.");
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
        auto trimmed = trim_white_space(combo);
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
