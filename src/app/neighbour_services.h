#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/json.h"
#include "app/result.h"

#include <functional>
#include <optional>
#include <string>

namespace tovrelin {

// What the busy guards call of the neighbouring features. Start-up fills each
// from the feature that owns it; until a feature exists its seam answers that
// the feature is not available (or, for the tooltip, does nothing).
struct NeighbourServices {
    // Ends a running microphone test; none running is fine.
    std::function<Result<void>()> stop_microphone_test;
    // The foreground window with its focused element, or nothing.
    std::function<std::optional<CapturedTarget>()> capture_foreground_target;
    std::function<FocusedApplication(CapturedTarget const&)> focused_application_of_target;
    // Starts capture and partial transcription on the locked engine record.
    std::function<Result<void>(DictationEngine&, AppHandle&, std::string const& language)> start_dictation_body;
    // Stops whatever the record runs and leaves it idle; cannot fail.
    std::function<void(DictationEngine&)> cancel_dictation_body;
    std::function<void(std::string const& tooltip)> set_tray_tooltip;
    // Ends the speaker mute of a dictation; a failure is emitted as
    // `output-mute-failed`, never answered.
    std::function<void(AppHandle&)> end_output_mute_or_notify;
    // Stops whatever the cloud record runs and leaves it idle; cannot fail.
    std::function<void(CloudDictationSlot&)> stop_cloud_dictation_body;
    std::function<Result<void>(AppHandle&)> remove_whisper_model_body;
    // Inserts into the target taken from the slot (which may be none).
    std::function<Result<Json>(std::string const& text, bool restore_clipboard, std::optional<std::string> const& snippet_markup, std::optional<CapturedTarget> target)> insert_text_into_target;
    // The value of the diagnostics report's "Raccourci global: " line.
    std::function<std::string()> shortcut_status_summary;

    // Every seam set to its not-available answer.
    static NeighbourServices unavailable();
};

}
