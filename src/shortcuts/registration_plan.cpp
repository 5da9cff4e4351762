/*
 * Checks shortcut settings into a RegistrationPlan and derives the key set the hotkey thread is
 * given. plan_registration checks the mode, each fixed slot's list, the transforms, then
 * collisions across all bindings, and finally parses every dictation entry again into hold_list;
 * the first failure is returned. hotkey_set copies the bindings and, in hold mode only, adds the
 * keys of the dictation combinations.
 */
#include "shortcuts/registration_plan.h"

#include "text/white_space.h"

#include <algorithm>
#include <set>

namespace tovrelin::shortcuts {

namespace {

AppError invalid(std::string const& message)
{
    return app_error("shortcutInvalid", message);
}

}

char const* mode_text(ShortcutMode mode)
{
    return mode == ShortcutMode::Hold ? "hold" : "toggle";
}

platform::HotkeySet RegistrationPlan::hotkey_set() const
{
    platform::HotkeySet set;
    set.bindings = bindings;
    if (mode == ShortcutMode::Hold) {
        std::set<std::uint16_t> keys;
        for (auto const& combo : hold_list) {
            // Only the first key_count entries of `keys` are read; the std::set sorts the keys and
            // drops one shared by several dictation combinations.
            for (std::uint32_t i = 0; i < combo.key_count; ++i)
                keys.insert(static_cast<std::uint16_t>(combo.keys[i]));
        }
        set.hold_keys.assign(keys.begin(), keys.end());
    }
    return set;
}

Result<RegistrationPlan> plan_registration(ShortcutSettings const& settings)
{
    RegistrationPlan plan;
    std::string mode = std::string(text::trim_white_space(settings.mode));
    // Lowercases ASCII only, so " Hold " and "HOLD" both give hold.
    std::transform(mode.begin(), mode.end(), mode.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (mode == "hold")
        plan.mode = ShortcutMode::Hold;
    else if (mode == "toggle")
        plan.mode = ShortcutMode::Toggle;
    else
        return app_error("shortcutModeInvalid", "Le mode de raccourci doit être « toggle » ou « hold ».");

    std::pair<char const*, std::vector<std::string> const*> const slots[] = {
        { "dictation", &settings.dictation },
        { "copy", &settings.copy },
        { "paste", &settings.paste },
        { "scratchpad", &settings.scratchpad },
        { "voiceCommand", &settings.voice_command },
        { "handsFree", &settings.hands_free },
        { "dictateToSlack", &settings.dictate_to_slack },
        { "dictateToEmail", &settings.dictate_to_email },
        { "dictateToCalendar", &settings.dictate_to_calendar },
    };
    for (auto const& [slot, combos] : slots) {
        // The count includes blank entries, so five entries of which four are blank are still
        // refused.
        if (combos->size() > 4)
            return invalid("Quatre combinaisons au maximum par action.");
        for (std::size_t index = 0; index < combos->size(); ++index) {
            auto text = text::trim_white_space((*combos)[index]);
            if (text.empty())
                continue;
            auto combo = parse_shortcut_combo(text);
            if (!combo)
                return invalid(combo.error());
            // The index is the entry's position in the untrimmed list, blanks counted: for ["",
            // "Ctrl+M"] the binding gets index 1.
            plan.bindings.push_back({ slot, static_cast<std::uint32_t>(index), combo->modifiers, combo->main_key });
            plan.texts.emplace_back(text);
        }
    }
    if (std::none_of(plan.bindings.begin(), plan.bindings.end(), [](auto const& b) { return b.slot == "dictation"; }))
        return invalid("Le raccourci de dictation est obligatoire.");

    for (auto const& [slot, combination] : settings.transforms) {
        auto text = text::trim_white_space(combination);
        std::string_view id = slot;
        // substr(10) skips the ten characters of "transform:"; an id with only spaces after the
        // prefix, or a blank combination, is refused rather than skipped.
        bool well_formed = id.starts_with("transform:") && !text::trim_white_space(id.substr(10)).empty() && !text.empty();
        if (!well_formed)
            return invalid("Chaque transformation exige un identifiant et une combinaison.");
        auto combo = parse_shortcut_combo(text);
        if (!combo)
            return invalid(combo.error());
        plan.bindings.push_back({ slot, 0, combo->modifiers, combo->main_key });
        plan.texts.emplace_back(text);
    }

    // Pairwise over all bindings, fixed and transforms alike, comparing modifiers and main key
    // only, so two texts written differently that parse to the same combination collide.
    for (std::size_t i = 0; i < plan.bindings.size(); ++i) {
        for (std::size_t j = i + 1; j < plan.bindings.size(); ++j) {
            if (plan.bindings[i].modifiers == plan.bindings[j].modifiers && plan.bindings[i].main_key == plan.bindings[j].main_key)
                return app_error("shortcutCollision", "Deux raccourcis Tovrelin utilisent la même combinaison.");
        }
    }

    // Blank entries are not skipped here, so every dictation entry, blank ones included, goes
    // through parse_shortcut_combo, and a refusal fails the plan after the collision check has
    // passed.
    for (auto const& entry : settings.dictation) {
        auto combo = parse_shortcut_combo(text::trim_white_space(entry));
        if (!combo)
            return invalid(combo.error());
        plan.hold_list.push_back(*combo);
    }
    return plan;
}

}
