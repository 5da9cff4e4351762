#pragma once

#include "app/feature.h"
#include "platform/opener.h"

#include <array>
#include <memory>
#include <string>

namespace tovrelin::sound_settings {

// The sound settings applications by desktop-file id: each desktop's own
// panel, then the stand-alone mixers any desktop may have.
inline std::array<std::string, 8> const sound_settings_ids {
    "gnome-sound-panel.desktop",
    "kcm_pulseaudio.desktop",
    "cinnamon-settings-sound.desktop",
    "mate-volume-control.desktop",
    "xfce4-mixer.desktop",
    "org.pulseaudio.pavucontrol.desktop",
    "pavucontrol.desktop",
    "pavucontrol-qt.desktop",
};

// Owner of open_sound_settings, which answers "opened" or "noHandler" when no
// such application is installed (the page then says where to look).
class SoundSettingsFeature final : public Feature {
public:
    SoundSettingsFeature(CommandRegistry& registry, std::unique_ptr<platform::Opener> opener);

private:
    std::unique_ptr<platform::Opener> m_opener;
};

}
