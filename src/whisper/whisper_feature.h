#pragma once

#include "app/feature.h"
#include "cloud_dictation/cloud_dictation_stop.h"
#include "field_context/target_capture.h"
#include "microphone/microphone_test.h"
#include "output_mute/output_mute.h"
#include "tray/tray_tooltip.h"
#include "whisper/local_dictation.h"

#include <memory>

namespace tovrelin::whisper {

// Local dictation: the commands start_dictation, stop_dictation and
// cancel_dictation.
class WhisperFeature final : public Feature {
public:
    // The other features' interfaces that dictation calls; each outlives
    // this feature.
    struct Uses {
        MicrophoneTest& microphone_test;
        TargetCapture& target_capture;
        TrayTooltip& tray_tooltip;
        OutputMute& output_mute;
        CloudDictationStop& cloud_dictation_stop;
    };

    WhisperFeature(CommandRegistry& registry, std::unique_ptr<DictationSources> sources, Uses uses);

private:
    std::shared_ptr<LocalDictation> m_dictation;
    Uses m_uses;
};

}
