#pragma once

#include "app/app_handle.h"
#include "app/halvenor_state.h"
#include "app/result.h"
#include "meeting_capture/capture_sources.h"
#include "meeting_capture/meeting_recording.h"
#include "meeting_capture/meeting_transcriber.h"
#include "platform/safe_files.h"
#include "tray/tray_tooltip.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The three meeting commands over the `meeting_capture` slot of the shared
// state, the stop's work on the captured tracks, and the start-up sweep of
// leftover temporary recordings.
namespace tovrelin::meeting_capture {

using RenameWithoutReplacing = platform::FileResult<platform::RenameOutcome> (*)(std::filesystem::path const&, std::filesystem::path const&);

struct MeetingPlaces {
    // The application data folder; the kept recordings go to its meeting
    // audio folder. Empty when it could not be named.
    std::filesystem::path data_dir;
    // The private folder (0700, ours) of the temporary recordings, on the data
    // folder's disk so that keeping one is a rename and a long meeting never
    // fills a RAM-backed temporary folder.
    std::filesystem::path temp_dir;
};

// The private folder of the temporary recordings inside the data folder.
std::filesystem::path meeting_temp_folder(std::filesystem::path const& data_dir);

struct MeetingServices {
    MeetingSourceStarter& sources;
    MeetingTranscriber& transcriber;
    TrayTooltip& tray_tooltip;
    MeetingPlaces places;
    // How the kept recording is moved; tests put a failing one in.
    RenameWithoutReplacing rename = &platform::rename_without_replacing;
};

inline constexpr char const* recording_tooltip = "Tovrelin — réunion en cours";
inline constexpr char const* ready_tooltip = "Tovrelin — prêt à dicter";

// "tovrelin-meeting-" + id + ".wav".
std::string meeting_temp_file_name(std::string const& id);
// 36 bytes, '-' at 8, 13, 18 and 23, ASCII hexadecimal digits elsewhere.
bool meeting_id_is_valid(std::string_view id);

// Unix milliseconds now; 0 before 1970.
std::uint64_t unix_millis_now();

// The command thread. Checks what is busy (taking engine_gate,
// dictation_engine, cloud_dictation, the transcription registry and
// meeting_capture in that order), verifies the engine, creates the empty
// temporary recording and starts the sources, system audio first; blocks
// until their threads have reported.
Result<void> start_meeting_capture(HalvenorState& state, MeetingServices& services, AppHandle& app, std::string const& id, bool keep_audio, std::string const& source);

// A blocking-pool thread: takes the running meeting out of the state, marks
// it as being finished and finishes it (minutes for a long meeting).
Result<MeetingRecording> stop_meeting_capture(HalvenorState& state, MeetingServices& services);

// The command thread: stops the sources and deletes the temporary
// recording; idle is fine.
Result<void> cancel_meeting_capture(HalvenorState& state, MeetingServices& services);

// Stops the sources of the moved-out meeting, mixes and writes the recording,
// transcribes it and keeps or deletes it. Blocking.
Result<MeetingRecording> finish_meeting_capture(MeetingCaptureSlot meeting, MeetingServices& services);

// Deletes its temporary recording, if one is recorded, and forgets it.
Result<void> remove_meeting_temp_file(MeetingCaptureSlot& meeting);

// Deletes every "tovrelin-meeting-*.wav" in the folder; a missing folder is
// fine. The first failure ends the sweep.
Result<void> sweep_meeting_temp_files(std::filesystem::path const& temp_dir);

}
