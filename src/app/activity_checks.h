#pragma once

#include "app/halvenor_state.h"
#include "app/result.h"

#include <string_view>

namespace tovrelin {

// Which activities of the shared state run, as the guard sequences of the
// commands that start a recording or remove the engine check them. Each takes
// and lets go of one lock of the state; a poisoned lock answers
// dictationEngineUnavailable, a busy activity its refusal.

// True while a meeting records or is being finalised.
Result<bool> meeting_capture_busy(HalvenorState& state);

Result<void> refuse_if_cloud_dictation_running(HalvenorState& state);
Result<void> refuse_if_meeting_busy(HalvenorState& state, std::string_view message);

// A poisoned registry counts as none running.
bool file_transcription_running(HalvenorState& state);

}
