#pragma once

#include "meeting_capture/capture_sources.h"
#include "meeting_capture/meeting_recording.h"

#include <cstddef>
#include <span>
#include <vector>

// The pure steps of a meeting stop: which tracks hold sound, their mix, the
// tracks handed to the transcription and the segments built from it.
namespace tovrelin::meeting_capture {

// A track holds sound when it has samples and its root mean square is at
// least 16 or a sample lies beyond ±64.
bool track_is_audible(std::span<std::int16_t const> samples);
std::vector<std::size_t> audible_track_indices(std::span<CapturedTrack const> tracks);

// Sorts the tracks stably, the microphone before the system audio, and pads
// each with silence to the longest.
void order_and_pad(std::vector<CapturedTrack>& tracks);

// The mix of samples [first, first + count): the sum of every track at each
// position, clamped to 16 bits. A track shorter than the range counts as
// silence past its end.
void mix_range(std::span<CapturedTrack const> tracks, std::size_t first, std::size_t count, std::vector<std::int16_t>& out);

// One per track in order: its samples when audible, else none; diarized for
// every track but the first with both sources, for all with the system audio
// alone, for none with the microphone alone.
std::vector<TranscriptionTrack> map_transcription_tracks(std::span<CapturedTrack const> tracks, std::span<std::size_t const> audible, MeetingSource source);

// Texts trimmed of white space; blank ones dropped; the kept ones numbered
// "segment-0", "segment-1"… without gaps.
std::vector<MeetingSegment> build_meeting_segments(std::span<SpeakerTranscript const> transcripts);

// The speakers that at least one segment names, in their order.
std::vector<MeetingSpeaker> speakers_named_by(std::span<MeetingSpeaker const> speakers, std::span<MeetingSegment const> segments);

}
