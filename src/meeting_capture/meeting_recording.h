#pragma once

#include "app/app_error.h"
#include "app/json.h"
#include "meeting_capture/meeting_transcriber.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::meeting_capture {

enum class MeetingSource {
    Microphone = 1,
    SystemAudio,
    MicrophoneAndSystemAudio,
};

// Exact, case-sensitive: "microphone", "systemAudio", "microphoneAndSystemAudio".
std::optional<MeetingSource> parse_meeting_source(std::string_view text);
std::string_view meeting_source_text(MeetingSource source);

struct MeetingSegment {
    std::string id; // "segment-<k>"
    double start_seconds = 0;
    double end_seconds = 0;
    std::string text; // trimmed, never empty
    std::optional<std::string> speaker_id;
};

// The answer of a meeting stop.
struct MeetingRecording {
    std::string id;
    std::uint64_t started_ms = 0;
    std::uint64_t ended_ms = 0;
    std::uint64_t byte_count = 0; // of the mixed WAV recording
    std::optional<std::string> audio_file_name;
    std::vector<MeetingSegment> segments;
    std::vector<MeetingSpeaker> speakers;
    std::optional<AppError> diarization_error;
    // The transcription failed after the recording was made: it was kept all
    // the same, without segments.
    std::optional<AppError> transcription_error;
    // The system-audio capture failed during the meeting: the recording holds
    // what it captured until then.
    std::optional<AppError> system_audio_error;

    // Keys in order: "id", "startedMs", "endedMs", "byteCount",
    // "audioFileName", "segments", "speakers", then "diarizationError",
    // "transcriptionError" and "systemAudioError" only when set.
    Json to_json() const;
};

}
