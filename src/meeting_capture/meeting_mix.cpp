/*
 * Pure steps that turn captured meeting tracks into a mix, transcription input and segments. A
 * stop can test each track with track_is_audible, put the microphone first and pad with
 * order_and_pad, and mix in slices with mix_range. map_transcription_tracks hands out spans that
 * point into the same tracks, so those tracks must outlive the transcription.
 * build_meeting_segments and speakers_named_by then turn the transcripts into the recording's
 * segments and the speakers they cite.
 */
#include "meeting_capture/meeting_mix.h"

#include "text/white_space.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tovrelin::meeting_capture {

bool track_is_audible(std::span<std::int16_t const> samples)
{
    // An empty track would divide by zero below, so it counts as silent.
    if (samples.empty())
        return false;
    double sum_of_squares = 0.0;
    std::int32_t loudest = 0;
    for (std::int16_t const sample : samples) {
        auto const value = static_cast<std::int32_t>(sample);
        sum_of_squares += static_cast<double>(value) * static_cast<double>(value);
        // The sample is widened to 32 bits before std::abs, so -32768 gives 32768. A single sample
        // of 100 among thousands of zeros passes on loudness even though its RMS stays far below
        // 16.
        loudest = std::max(loudest, std::abs(value));
    }
    double const rms = std::sqrt(sum_of_squares / static_cast<double>(samples.size()));
    return rms >= 16.0 || loudest > 64;
}

std::vector<std::size_t> audible_track_indices(std::span<CapturedTrack const> tracks)
{
    std::vector<std::size_t> audible;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (track_is_audible(tracks[i].samples))
            audible.push_back(i);
    return audible;
}

void order_and_pad(std::vector<CapturedTrack>& tracks)
{
    // The comparator only places a non-system track before a system one, so with a stable sort the
    // microphone tracks lead and each group keeps its capture order.
    std::stable_sort(tracks.begin(), tracks.end(), [](CapturedTrack const& a, CapturedTrack const& b) { return !a.system_audio && b.system_audio; });
    std::size_t longest = 0;
    for (CapturedTrack const& track : tracks)
        longest = std::max(longest, track.samples.size());
    for (CapturedTrack& track : tracks)
        track.samples.resize(longest, 0);
}

void mix_range(std::span<CapturedTrack const> tracks, std::size_t first, std::size_t count, std::vector<std::int16_t>& out)
{
    out.assign(count, 0);
    // The sums are 32-bit so that adding tracks cannot wrap before the clamp: 30000 and 10000 give
    // 40000, which is written as 32767.
    std::vector<std::int32_t> sums(count, 0);
    for (CapturedTrack const& track : tracks) {
        if (track.samples.size() <= first)
            continue;
        std::size_t const available = std::min(count, track.samples.size() - first);
        std::int16_t const* samples = track.samples.data() + first;
        for (std::size_t i = 0; i < available; ++i)
            sums[i] += samples[i];
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(sums[i], -32768, 32767));
}

std::vector<TranscriptionTrack> map_transcription_tracks(std::span<CapturedTrack const> tracks, std::span<std::size_t const> audible, MeetingSource source)
{
    std::vector<TranscriptionTrack> mapped;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        TranscriptionTrack track;
        // An inaudible track stays in the list with no samples, so the output indices still match
        // the input tracks.
        if (std::find(audible.begin(), audible.end(), i) != audible.end())
            track.samples = tracks[i].samples;
        switch (source) {
        // Index 0 is the microphone only if the tracks were first ordered by order_and_pad.
        case MeetingSource::MicrophoneAndSystemAudio: track.diarize = i != 0; break;
        case MeetingSource::SystemAudio: track.diarize = true; break;
        case MeetingSource::Microphone: track.diarize = false; break;
        }
        mapped.push_back(track);
    }
    return mapped;
}

std::vector<MeetingSegment> build_meeting_segments(std::span<SpeakerTranscript const> transcripts)
{
    std::vector<MeetingSegment> segments;
    for (SpeakerTranscript const& transcript : transcripts) {
        std::string text(text::trim_white_space(transcript.text));
        if (text.empty())
            continue;
        MeetingSegment segment;
        // Segments are numbered by the count kept so far, so a dropped blank transcript leaves no
        // gap.
        segment.id = "segment-" + std::to_string(segments.size());
        // Positions are 16 kHz sample counts, so a start of 32000 becomes 2.0 seconds.
        segment.start_seconds = static_cast<double>(transcript.start) / 16000.0;
        segment.end_seconds = static_cast<double>(transcript.end) / 16000.0;
        segment.text = std::move(text);
        segment.speaker_id = transcript.label;
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::vector<MeetingSpeaker> speakers_named_by(std::span<MeetingSpeaker const> speakers, std::span<MeetingSegment const> segments)
{
    std::vector<MeetingSpeaker> named;
    for (MeetingSpeaker const& speaker : speakers) {
        bool const used = std::any_of(segments.begin(), segments.end(), [&](MeetingSegment const& segment) { return segment.speaker_id == speaker.id; });
        if (used)
            named.push_back(speaker);
    }
    return named;
}

}
