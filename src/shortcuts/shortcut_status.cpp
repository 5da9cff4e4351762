/*
 * Keeps the diagnostics view of the shortcuts in the shared status record and formats it as one
 * report line.
 */
#include "shortcuts/shortcut_status.h"

#include "shortcuts/combo.h"
#include "shortcuts/registration_plan.h"

#include <utility>

namespace tovrelin::shortcuts {

void record_shortcut_error(ShortcutStatusRecord& record, std::string text)
{
    if (auto status = record.lock())
        (*status)->last_error = std::move(text);
}

ShortcutStatus status_after_registration(ShortcutSettings const& settings, char const* mode)
{
    ShortcutStatus status;
    // Only five slots are kept; handsFree, the dictate-to slots and transforms never appear in the
    // report.
    status.dictation = join_shortcut_combos(settings.dictation);
    status.copy = join_shortcut_combos(settings.copy);
    status.paste = join_shortcut_combos(settings.paste);
    status.scratchpad = join_shortcut_combos(settings.scratchpad);
    status.voice_command = join_shortcut_combos(settings.voice_command);
    status.mode = mode;
    return status;
}

std::string shortcut_status_summary(ShortcutStatusRecord& record)
{
    auto status = record.lock();
    if (!status)
        return "indisponible";
    ShortcutStatus const& s = **status;
    // Without a dictation string the line is the last error, if any, so a failed first
    // registration shows its error text.
    if (!s.dictation)
        return s.last_error.value_or("non configuré");
    // Example: dictation "Ctrl+M" in hold mode with copy "Ctrl+C" gives "Ctrl+M (hold);
    // copier=Ctrl+C".
    std::string line = *s.dictation + " (" + s.mode.value_or("toggle") + ")";
    std::pair<char const*, std::optional<std::string> const*> const entries[] = {
        { "copier=", &s.copy },
        { "coller=", &s.paste },
        { "brouillon=", &s.scratchpad },
        { "commande=", &s.voice_command },
    };
    std::string joined;
    for (auto const& [label, value] : entries) {
        if (!*value)
            continue;
        if (!joined.empty())
            joined += ", ";
        joined += label + **value;
    }
    if (!joined.empty())
        line += "; " + joined;
    return line;
}

}
