#pragma once

#include "app/dictation_types.h"
#include "app/result.h"
#include "meeting_diarization/speaker_transcription.h"
#include "whisper_install/engine_folder.h"

#include <vector>

namespace tovrelin::meeting_capture {

// The transcription's records are the speaker pass's own.
using meeting_diarization::MeetingSpeaker;
using meeting_diarization::MeetingTranscription;
using meeting_diarization::SpeakerTranscript;
using meeting_diarization::TranscriptionTrack;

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
