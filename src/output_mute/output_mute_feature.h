#pragma once

#include "app/feature.h"
#include "output_mute/output_mute.h"
#include "output_mute/output_muter.h"
#include "platform/sound_output.h"

#include <memory>

namespace tovrelin {

// Registers begin_output_mute and end_output_mute over the one remembered
// mute, and ends that mute for the stop and cancel of a dictation.
class OutputMuteFeature final : public Feature, public OutputMute {
public:
    OutputMuteFeature(CommandRegistry& registry, std::unique_ptr<platform::SoundOutput> output);

    // Any thread; blocks on the sound server, bounded.
    void end_output_mute_or_notify(AppHandle& app) override { m_muter.end_or_notify(app); }
    // The program's orderly end: the speakers come back if we muted them.
    void restore_at_exit() { m_muter.restore_remembered(); }
    OutputMuter& muter() { return m_muter; }

private:
    std::unique_ptr<platform::SoundOutput> m_output;
    OutputMuter m_muter;
};

}
