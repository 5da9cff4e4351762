#pragma once

// A meeting's tracks transcribed piece by piece, the sound-output tracks split
// by speaker first.

#include "app/app_error.h"
#include "app/result.h"
#include "whisper_install/engine_folder.h"

#include "meeting_diarization/diarized_segment.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovrelin::meeting_diarization {

// One captured track at 16,000 Hz mono, borrowed from the caller for the whole
// call. `diarize` false is the local microphone; true a track of the computer's
// sound output, split by speaker.
struct TranscriptionTrack {
    std::span<std::int16_t const> samples;
    bool diarize = false;
};

// "local-user" with no number, or "speaker-<number>" for a remote speaker.
struct MeetingSpeaker {
    std::string id;
    std::optional<std::uint32_t> number;
    bool is_local_user = false;

    bool operator==(MeetingSpeaker const&) const = default;
};

// One piece's text as the speech engine returned it, on its track's sample
// time line: [start, end) in samples at 16,000 Hz from the recording's start.
struct SpeakerTranscript {
    std::string text;
    std::optional<std::string> label; // a MeetingSpeaker id; none when unlabelled
    std::size_t track = 0;            // index in the tracks handed in
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(SpeakerTranscript const&) const = default;
};

struct MeetingTranscription {
    std::vector<SpeakerTranscript> transcripts; // by start; ties keep track, then piece order
    std::vector<MeetingSpeaker> speakers;       // in the order they were met
    // The first diarization failure; its track was transcribed unlabelled.
    std::optional<AppError> diarization_error;
};

// Blocks the calling worker for the whole meeting: diarization and one
// speech-engine run per piece, one after the other. `cancel` is only read; a
// set flag answers code "unknown", message "transcription-annulee" and nothing
// else. No usable piece at all answers "Ce fichier ne contient aucun son
// exploitable.". A speech-engine failure fails the whole call; a diarization
// failure never does.
Result<MeetingTranscription> transcribe_speaker_segments(WhisperEnginePaths const& engine, std::span<TranscriptionTrack const> tracks, std::atomic<bool> const& cancel);

// The two outside steps of the call, apart so that a test can script them:
// the diarization of one sound-output track, and one piece's speech-engine
// run (which answers the cancellation error itself when `cancel` is set while
// it runs).
struct SpeakerPassSteps {
    std::function<Result<std::vector<DiarizedSegment>>(std::span<std::int16_t const> samples)> diarize;
    std::function<Result<std::string>(std::span<std::int16_t const> samples, std::atomic<bool> const& cancel)> transcribe_piece;
};

Result<MeetingTranscription> transcribe_speaker_segments(SpeakerPassSteps const& steps, std::span<TranscriptionTrack const> tracks, std::atomic<bool> const& cancel);

}
