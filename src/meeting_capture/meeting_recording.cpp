/*
 * Maps meeting sources to and from their fixed text names and writes a finished recording as the
 * JSON object that a meeting stop sends back.
 */
#include "meeting_capture/meeting_recording.h"

namespace tovrelin::meeting_capture {

std::optional<MeetingSource> parse_meeting_source(std::string_view text)
{
    if (text == "microphone")
        return MeetingSource::Microphone;
    if (text == "systemAudio")
        return MeetingSource::SystemAudio;
    if (text == "microphoneAndSystemAudio")
        return MeetingSource::MicrophoneAndSystemAudio;
    // Any other text, including a different letter case, is not a source.
    return std::nullopt;
}

std::string_view meeting_source_text(MeetingSource source)
{
    switch (source) {
    case MeetingSource::Microphone: return "microphone";
    case MeetingSource::SystemAudio: return "systemAudio";
    case MeetingSource::MicrophoneAndSystemAudio: return "microphoneAndSystemAudio";
    }
    // This is reached only for a value outside the three enumerators.
    return "microphone";
}

Json MeetingRecording::to_json() const
{
    Json segment_list = Json::array();
    for (MeetingSegment const& segment : segments) {
        Json item = Json::object();
        item["id"] = segment.id;
        item["startSeconds"] = segment.start_seconds;
        item["endSeconds"] = segment.end_seconds;
        item["text"] = segment.text;
        // An absent speaker is written as null, so the key is always present.
        item["speakerId"] = segment.speaker_id ? Json(*segment.speaker_id) : Json(nullptr);
        segment_list.push_back(std::move(item));
    }
    Json speaker_list = Json::array();
    for (MeetingSpeaker const& speaker : speakers) {
        Json item = Json::object();
        item["id"] = speaker.id;
        item["number"] = speaker.number ? Json(*speaker.number) : Json(nullptr);
        item["isLocalUser"] = speaker.is_local_user;
        speaker_list.push_back(std::move(item));
    }
    Json out = Json::object();
    out["id"] = id;
    out["startedMs"] = started_ms;
    out["endedMs"] = ended_ms;
    out["byteCount"] = byte_count;
    out["audioFileName"] = audio_file_name ? Json(*audio_file_name) : Json(nullptr);
    out["segments"] = std::move(segment_list);
    out["speakers"] = std::move(speaker_list);
    // An absent optional field above becomes null, but an absent error leaves its key out of the
    // object.
    if (diarization_error)
        out["diarizationError"] = diarization_error->to_json();
    if (transcription_error)
        out["transcriptionError"] = transcription_error->to_json();
    if (system_audio_error)
        out["systemAudioError"] = system_audio_error->to_json();
    return out;
}

}
