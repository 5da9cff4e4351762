/*
 * Registers open_sound_settings, which has the opener launch the first installed application among
 * sound_settings_ids and answers "opened", "noHandler", or an error that carries the opener's own
 * text.
 */
#include "sound_settings/sound_settings_feature.h"

namespace tovrelin::sound_settings {

SoundSettingsFeature::SoundSettingsFeature(CommandRegistry& registry, std::unique_ptr<platform::Opener> opener)
    : m_opener(std::move(opener))
{
    // On the blocking pool: the lookup reads the desktop files.
    registry.set("open_sound_settings", [this](CommandContext&) -> CommandResult {
        auto opened = m_opener->open_first_installed(sound_settings_ids);
        if (!opened)
            return app_error_with_detail("unknown", "Impossible d’ouvrir les réglages du son.", "GIO : " + opened.error());
        // Any outcome other than Opened answers noHandler.
        return Json(*opened == platform::OpenOutcome::Opened ? "opened" : "noHandler");
    });
}

}
