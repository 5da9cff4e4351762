/*
 * Turns a meeting's tracks into timed, speaker-labelled transcripts. Microphone tracks are cut at
 * silences and labelled local-user. Sound-output tracks go through diarization, whose segments
 * usable_segments cleans and merges and add_speaker_pieces turns into labelled pieces, with an
 * unlabelled silence split when that yields nothing. Pieces from all tracks are then transcribed
 * one by one, with cancellation checked before each, and sorted by start sample.
 */
#include "meeting_diarization/speaker_transcription.h"

#include "audio_decode/decode_errors.h"
#include "file_transcription/silence_chunking.h"
#include "file_transcription/transcription_jobs.h"
#include "meeting_diarization/diarization_child.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <map>

namespace tovrelin::meeting_diarization {

namespace {

constexpr std::uint32_t sample_rate_hz = 16000;
constexpr std::uint64_t silence_frame_length = 2048;
constexpr std::uint64_t longest_piece_samples = 13'440'000; // 840 s
constexpr double shortest_segment_seconds = 0.6;
// Same-speaker segments whose gap is at most 0.7 s join into one; overlapping ones, with a
// negative gap, join too.
constexpr double longest_merged_gap_seconds = 0.7;
constexpr char const* local_user_id = "local-user";

// [start, end) in samples on tracks[track]; the label is empty for unlabelled pieces.
struct SpeakerPiece {
    std::optional<std::string> label;
    std::size_t track = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Truncated toward zero and held inside the unsigned 64-bit range; negative
// values and NaN give 0.
std::uint64_t seconds_to_sample(double seconds)
{
    // For example, 1.25 s gives 20,000 samples; !(samples > 0) also catches NaN, since every
    // comparison with NaN is false.
    double samples = seconds * sample_rate_hz;
    if (!(samples > 0))
        return 0;
    // 2^64 is exactly representable; anything at or above it saturates.
    if (samples >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(samples);
}

std::vector<DiarizedSegment> usable_segments(std::vector<DiarizedSegment> segments)
{
    std::erase_if(segments, [](DiarizedSegment const& segment) {
        double duration = std::max(segment.end - segment.start, 0.0);
        if (std::isnan(segment.end - segment.start))
            return true;
        // A start that is negative or NaN, an end before the start (duration clamped to 0) or a
        // turn shorter than 0.6 s is dropped.
        return !(segment.start >= 0) || !(duration >= shortest_segment_seconds);
    });
    // strong_order gives doubles a total order, so equal starts fall back to end, and full ties
    // keep their engine order.
    std::stable_sort(segments.begin(), segments.end(), [](DiarizedSegment const& a, DiarizedSegment const& b) {
        auto by_start = std::strong_order(a.start, b.start);
        if (by_start != 0)
            return by_start < 0;
        return std::strong_order(a.end, b.end) < 0;
    });
    std::vector<DiarizedSegment> merged;
    for (auto const& segment : segments) {
        if (!merged.empty()) {
            auto& last = merged.back();
            // Only the last kept turn can absorb: speaker 0 at [1, 2] and [2.5, 3] become [1, 3],
            // but a speaker-1 turn between them blocks the merge.
            if (last.speaker == segment.speaker && segment.start - last.end <= longest_merged_gap_seconds) {
                if (segment.end > last.end)
                    last.end = segment.end;
                continue;
            }
        }
        merged.push_back(segment);
    }
    return merged;
}

void add_silence_pieces(std::vector<SpeakerPiece>& pieces, std::span<std::int16_t const> samples, std::size_t track, std::optional<std::string> const& label)
{
    auto gaps = file_transcription::detect_silence_gaps(samples, sample_rate_hz, silence_frame_length);
    auto chunks = file_transcription::split_at_silences(samples.size(), sample_rate_hz, gaps, file_transcription::longest_chunk_seconds);
    for (auto const& chunk : chunks)
        pieces.push_back({ label, track, chunk.start, chunk.end });
}

// Appends the track's labelled pieces and its new speakers; nothing when no
// segment survives.
void add_speaker_pieces(std::vector<SpeakerPiece>& pieces, std::vector<MeetingSpeaker>& speakers, std::vector<DiarizedSegment> segments, std::uint64_t sample_count, std::size_t track)
{
    // Remote numbering continues across tracks: if an earlier track added speaker-1 and speaker-2,
    // this track's first new speaker is speaker-3; ids is per track, so one engine index on two
    // tracks gives two speakers.
    auto earlier_remote = static_cast<std::uint32_t>(std::ranges::count_if(speakers, [](MeetingSpeaker const& speaker) { return !speaker.is_local_user; }));
    std::map<std::int32_t, std::string> ids; // the engine's index, for this track only
    std::vector<MeetingSpeaker> added;
    for (auto const& segment : usable_segments(std::move(segments))) {
        std::uint64_t start = seconds_to_sample(segment.start);
        std::uint64_t end = std::min(seconds_to_sample(segment.end), sample_count);
        // Clamping end to the track length can empty a turn that lies past the last sample; it is
        // skipped without creating a speaker.
        if (start >= end)
            continue;
        auto found = ids.find(segment.speaker);
        if (found == ids.end()) {
            std::uint32_t number = earlier_remote + static_cast<std::uint32_t>(added.size()) + 1;
            std::string id = "speaker-" + std::to_string(number);
            added.push_back({ id, number, false });
            found = ids.emplace(segment.speaker, std::move(id)).first;
        }
        // Long turns are cut into 840 s pieces: a 1000 s turn (16,000,000 samples) gives one piece
        // of 13,440,000 and one of 2,560,000.
        while (end - start > longest_piece_samples) {
            pieces.push_back({ found->second, track, start, start + longest_piece_samples });
            start += longest_piece_samples;
        }
        pieces.push_back({ found->second, track, start, end });
    }
    speakers.insert(speakers.end(), added.begin(), added.end());
}

}

Result<MeetingTranscription> transcribe_speaker_segments(SpeakerPassSteps const& steps, std::span<TranscriptionTrack const> tracks, std::atomic<bool> const& cancel)
{
    MeetingTranscription result;
    std::vector<SpeakerPiece> pieces;
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        auto const& track = tracks[index];
        // An empty track adds no piece and no speaker.
        if (track.samples.empty())
            continue;
        if (cancel.load())
            return audio_decode::decode_errors::cancelled();
        if (!track.diarize) {
            // The local user is listed once, however many microphone tracks there are.
            if (std::ranges::none_of(result.speakers, &MeetingSpeaker::is_local_user))
                result.speakers.push_back({ local_user_id, std::nullopt, true });
            add_silence_pieces(pieces, track.samples, index, std::string(local_user_id));
            continue;
        }
        std::size_t before = pieces.size();
        auto segments = steps.diarize(track.samples);
        if (segments)
            add_speaker_pieces(pieces, result.speakers, std::move(*segments), track.samples.size(), index);
        else if (!result.diarization_error)
            result.diarization_error = std::move(segments).error();
        // When this track produced no piece, through a diarization error or no surviving turn, it
        // falls back to unlabelled silence pieces so its speech is still transcribed.
        if (pieces.size() == before)
            add_silence_pieces(pieces, track.samples, index, std::nullopt);
    }
    if (pieces.empty())
        return unknown_error("Ce fichier ne contient aucun son exploitable.");

    for (auto& piece : pieces) {
        if (cancel.load())
            return audio_decode::decode_errors::cancelled();
        auto samples = tracks[piece.track].samples.subspan(piece.start, piece.end - piece.start);
        auto text = steps.transcribe_piece(samples, cancel);
        if (!text)
            return std::move(text).error();
        result.transcripts.push_back({ std::move(*text), std::move(piece.label), piece.track, piece.start, piece.end });
    }
    std::ranges::stable_sort(result.transcripts, {}, &SpeakerTranscript::start);
    return result;
}

Result<MeetingTranscription> transcribe_speaker_segments(WhisperEnginePaths const& engine, std::span<TranscriptionTrack const> tracks, std::atomic<bool> const& cancel)
{
    // The engine paths are captured by reference; steps is used only within this call.
    SpeakerPassSteps steps {
        [](std::span<std::int16_t const> samples) { return diarize_pcm(samples, sample_rate_hz); },
        [&engine](std::span<std::int16_t const> samples, std::atomic<bool> const& flag) {
            return file_transcription::transcribe_chunk_with_engine(engine.executable, engine.model, samples, flag);
        },
    };
    return transcribe_speaker_segments(steps, tracks, cancel);
}

}
