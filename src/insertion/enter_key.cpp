#include "insertion/enter_key.h"

#include "app/log.h"

#include "insertion/focus.h"

namespace tovrelin::insertion {

namespace {

AppError target_changed()
{
    return app_error("pressEnterTargetChanged", "La touche Entrée n’a pas été envoyée : le champ visé a changé.");
}

}

Result<void> press_enter(platform::Desktop& desktop, RememberedTargetSlot& remembered, std::optional<CapturedTarget> dictation_target)
{
    std::optional<RememberedTarget> last_inserted = remembered.take();
    std::optional<RememberedTarget> target;
    if (dictation_target)
        target = RememberedTarget { dictation_target->element, dictation_target->window };
    else
        target = std::move(last_inserted);
    if (!target)
        return target_changed();

    auto [window, focused, silent] = read_focus(desktop);
    if (!window || *window != target->window)
        return target_changed();
    if (focused && (focused->password || element_moved(target->element, focused->id)))
        return target_changed();
    if (silent)
        log_line("insertion", "Enter: the target did not answer in time for its focused element; only its window was checked");

    if (!desktop.keyboard->press_key(platform::NamedKey::Enter))
        return app_error("pressEnterFailed", "L’envoi de la touche Entrée a échoué.");
    return {};
}

}
