#pragma once

// The engine commands that download nothing: status, removal, pre-warming and
// opening the engine folder, with the status line of the diagnostics report.

#include "app/app_paths.h"
#include "app/json.h"
#include "app/result.h"
#include "platform/opener.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin {

enum class WhisperModelState {
    Ready = 1,
    Missing,
    Invalid,
    Error,
};

std::string_view to_string(WhisperModelState state);

// The answer of whisper_model_status and of the installation.
struct WhisperModelStatus {
    WhisperModelState state = WhisperModelState::Missing;
    std::optional<std::string> variant;
    std::optional<std::string> model_id; // exactly as signed, untrimmed
    std::string message;

    // {"state","variant","modelId","message"}: four keys always, in this
    // order, absent values as null.
    Json to_json() const;
    bool operator==(WhisperModelStatus const&) const = default;
};

// Repeats the whole check of the installed engine, hashing both files, and
// maps every outcome to a state; never fails and never writes. Blocks for
// seconds with a large model: it runs on the serial command thread, never on
// the GTK thread. The second form checks against the given key text.
WhisperModelStatus whisper_model_status(AppPaths const& paths);
WhisperModelStatus whisper_model_status(AppPaths const& paths, std::string_view key_text);

// "Whisper local: <message> (<state>)", the engine's line of the diagnostics
// report. Blocks like whisper_model_status.
std::string whisper_status_line(WhisperModelStatus const& status);
std::string whisper_status_text(AppPaths const& paths);

// Deletes current, previous, staging-next and downloads of the engine folder,
// in this order, stopping at the first that cannot be deleted
// (whisperInUseOnRemove). Call it only through the guard sequence
// remove_whisper_model (whisper_install_feature.h), which holds the engine gate.
Result<void> remove_whisper_model_files(AppPaths const& paths);

// Reads the whole file once in 4 MiB pieces so that the next engine run finds
// it in the file cache. Every error is ignored.
void prewarm_model_file(std::filesystem::path const& model);

// The body of prewarm_whisper_model: verifies the engine, then reads the
// model. Blocks for both; run it on the blocking pool.
Result<void> prewarm_whisper_model(AppPaths const& paths);

// Creates the engine folder when missing and shows it with the desktop's
// default handler. The error is the failing step's text.
Result<void, std::string> open_engine_folder(AppPaths const& paths, platform::Opener& opener);

}
