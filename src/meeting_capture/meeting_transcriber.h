#pragma once

#include "app/dictation_types.h"
#include "app/result.h"
#include "whisper_install/engine_folder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovrelin::meeting_capture {

// One track handed to the transcription, borrowed from the stop: 16 kHz
// mono. `diarize` false is the local microphone; true a track split by
// speaker.
struct TranscriptionTrack {
    std::span<std::int16_t const> samples;
    bool diarize = false;
};

// "local-user" (no number) or "speaker-<n>" with its number.
struct MeetingSpeaker {
    std::string id;
    std::optional<std::uint32_t> number;
    bool is_local_user = false;

    bool operator==(MeetingSpeaker const&) const = default;
};

// One transcribed piece on the recording's 16 kHz time line; `end` exclusive.
struct SpeakerTranscript {
    std::string text;
    std::optional<std::string> label;
    std::size_t track = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct MeetingTranscription {
    std::vector<SpeakerTranscript> transcripts; // by start
    std::vector<MeetingSpeaker> speakers;       // in the order they were added
    std::optional<AppError> diarization_error;
};

// The meeting's way to the local speech engine and the speaker separation.
// Both calls block (a blocking-pool thread) and take no lock of the state.
class MeetingTranscriber {
public:
    virtual ~MeetingTranscriber() = default;
    // The verified engine, checked at every call.
    virtual Result<WhisperEnginePaths> resolve_engine() = 0;
    // Every track transcribed, the microphone as the local user and the
    // others split by speaker; `cancel` is read, never written.
    virtual Result<MeetingTranscription> transcribe_speaker_segments(WhisperEnginePaths const& engine, std::vector<TranscriptionTrack> const& tracks, CancellationFlag cancel) = 0;
};

}
