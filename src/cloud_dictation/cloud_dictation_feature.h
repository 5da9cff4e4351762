#pragma once

#include "app/feature.h"
#include "cloud_dictation/cloud_dictation.h"
#include "field_context/target_capture.h"
#include "microphone/microphone_test.h"
#include "output_mute/output_mute.h"
#include "tray/tray_tooltip.h"

#include <optional>

namespace tovrelin::cloud_dictation {

// What the start of a cloud dictation calls besides the shared state.
struct CloudStartSteps {
    MicrophoneTest& microphone_test;
    TargetCapture& target_capture;
    CloudDictation& dictation;
    TrayTooltip& tray_tooltip;
};

// The guard sequence of start_cloud_dictation, then the start: refuses
// during an installation, ends a microphone test, refuses while a local
// dictation or a meeting runs, records the target and starts the stream,
// holding dictation_engine and then cloud_dictation (never engine_gate).
// Answers the focused application of the target, or nothing.
Result<std::optional<FocusedApplication>> start_cloud_dictation(HalvenorState& state, CloudStartSteps const& steps, AppHandle& app);

// Registers start_cloud_dictation and stop_cloud_dictation; provides the stop
// that local dictation's cancel calls.
class CloudDictationFeature final : public Feature {
public:
    struct Uses {
        MicrophoneTest& microphone_test;
        TargetCapture& target_capture;
        TrayTooltip& tray_tooltip;
        OutputMute& output_mute;
    };

    CloudDictationFeature(CommandRegistry& registry, Microphone& microphone, Uses uses);

    CloudDictationStop& stop() { return m_dictation; }

private:
    CloudDictation m_dictation;
    Uses m_uses;
};

}
