#pragma once

#include "app/app_handle.h"
#include "app/halvenor_state.h"
#include "app/neighbour_services.h"
#include "app/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrelin {

// True while a meeting records or is being finalised.
Result<bool> meeting_capture_busy(HalvenorState& state);

// Checks that several guard sequences share: a poisoned lock answers
// dictationEngineUnavailable, a busy activity its refusal.
Result<void> refuse_if_cloud_dictation_running(HalvenorState& state);
Result<void> refuse_if_meeting_busy(HalvenorState& state, std::string_view message);

// A poisoned registry counts as none running.
bool file_transcription_running(HalvenorState& state);

// The guard sequence of a dictation start; answers the focused application of
// the recorded target, or nothing when no window had the focus.
Result<std::optional<FocusedApplication>> start_dictation(HalvenorState& state, NeighbourServices const& services, AppHandle& app, std::string const& language);

Result<void> remove_whisper_model(HalvenorState& state, NeighbourServices const& services, AppHandle& app);

// Takes the target recorded by the last dictation start (leaving the slot
// empty) and inserts into it.
Result<Json> insert_into_dictation_target(HalvenorState& state, NeighbourServices const& services, std::string const& text, bool restore_clipboard, std::optional<std::string> const& snippet_markup);

}
