#pragma once

#include "app/app_handle.h"
#include "app/halvenor_state.h"
#include "app/result.h"
#include "field_context/target_capture.h"
#include "microphone/microphone_test.h"
#include "tray/tray_tooltip.h"

#include <optional>
#include <string>

namespace tovrelin::whisper {

// The recording that a dictation start begins, over the engine record the
// caller holds under the `dictation_engine` lock. Local dictation is the one
// in the program.
class DictationRecorder {
public:
    virtual ~DictationRecorder() = default;

    // Starts capture and partial transcription on the record.
    virtual Result<void> start(DictationEngine& engine, AppHandle& app, std::string const& language) = 0;
    // Stops whatever the record runs and leaves it idle; cannot fail.
    virtual void cancel(DictationEngine& engine) = 0;
};

// What the guard sequence of a dictation start calls besides the shared state.
struct DictationStartSteps {
    MicrophoneTest& microphone_test;
    TargetCapture& target_capture;
    DictationRecorder& recorder;
    TrayTooltip& tray_tooltip;
};

// The guard sequence of a dictation start, then the start: ends a microphone
// test, refuses while an installation, a dictation, a meeting or a file
// transcription runs, records the target for the insertion that follows and
// starts the recording. Holds engine_gate and dictation_engine throughout.
// Answers the focused application of the recorded target, or nothing when no
// window had the focus.
Result<std::optional<FocusedApplication>> start_dictation(HalvenorState& state, DictationStartSteps const& steps, AppHandle& app, std::string const& language);

}
