/*
 * Checks the meeting-capture helpers in the order a recording uses them. track_is_audible decides
 * which tracks count as sound, and mix_range sums tracks sample by sample into a clamped 16-bit
 * mix. order_and_pad puts the microphone first and evens out the lengths, and
 * map_transcription_tracks keeps the audible samples and marks diarization by source.
 * build_meeting_segments and speakers_named_by turn per-speaker transcripts into numbered segments
 * and the speakers those segments use. The last test pins MeetingRecording's JSON key order and
 * the error keys that appear only once set.
 */
#include "meeting_capture/meeting_mix.h"

#include <gtest/gtest.h>

namespace tovrelin::meeting_capture {
namespace {

// One case: samples is the whole track, audible the expected answer, and name labels the generated
// test.
struct AudibilityCase {
    char const* name;
    std::vector<std::int16_t> samples;
    bool audible;
};

// Googletest prints a failing parameter through PrintTo; printing only the name keeps a
// 160,000-sample vector out of the message.
void PrintTo(AudibilityCase const& c, std::ostream* out) { *out << c.name; }

// A silent track with one sample set at its middle; for 160,000 samples the click sits at index
// 80,000.
std::vector<std::int16_t> with_click(std::size_t size, std::int16_t click)
{
    std::vector<std::int16_t> samples(size, 0);
    samples[size / 2] = click;
    return samples;
}

// Loudest sample 64, root mean square just under 16: 6,170 samples of ±64 in
// 100,000 give sqrt(6170 × 4096 / 100000) ≈ 15.897.
std::vector<std::int16_t> quiet_hum()
{
    std::vector<std::int16_t> samples(100000, 0);
    for (std::size_t i = 0; i < 6170; ++i)
        samples[i * 16] = i % 2 ? 64 : -64;
    return samples;
}

class Audibility : public testing::TestWithParam<AudibilityCase> {};

TEST_P(Audibility, CountsAsSoundFromRms16OrASampleBeyond64)
{
    EXPECT_EQ(track_is_audible(GetParam().samples), GetParam().audible);
}

// The cases separate the two rules. A lone click of 65 among 160,000 zeros has a root mean square
// of only 65 / 400 = 0.1625, so its peak alone decides. 1,000 samples of 16 reach root mean square
// 16 with a peak far below 64. The click of 64 and the hum stay just short of both rules.
INSTANTIATE_TEST_SUITE_P(Tracks, Audibility,
    testing::Values(AudibilityCase { "empty", {}, false }, AudibilityCase { "silence", std::vector<std::int16_t>(16000, 0), false },
        AudibilityCase { "click_of_65", with_click(160000, 65), true }, AudibilityCase { "click_of_minus_65", with_click(160000, -65), true },
        AudibilityCase { "click_of_64", with_click(160000, 64), false }, AudibilityCase { "most_negative", with_click(160000, -32768), true },
        AudibilityCase { "hum_just_under_rms_16", quiet_hum(), false }, AudibilityCase { "rms_exactly_16", std::vector<std::int16_t>(1000, 16), true }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(MeetingMix, SumsTheTracksClampedToSixteenBits)
{
    // Per sample: 30000 + 30000 clamps to 32767, and −30000 − 30000 clamps to −32768. 100 − 300
    // gives −200, and the fourth sum is 5 because the second track has only three samples.
    std::vector<CapturedTrack> tracks { { { 30000, -30000, 100, 5 }, false }, { { 30000, -30000, -300 }, true } };
    std::vector<std::int16_t> mix;
    mix_range(tracks, 0, 4, mix);
    EXPECT_EQ(mix, (std::vector<std::int16_t> { 32767, -32768, -200, 5 }));
    // Start 2, count 2: the mix is replaced rather than appended to, so only the last two sums
    // remain.
    mix_range(tracks, 2, 2, mix);
    EXPECT_EQ(mix, (std::vector<std::int16_t> { -200, 5 }));
}

TEST(MeetingMix, PutsTheMicrophoneFirstAndPadsToTheLongest)
{
    std::vector<CapturedTrack> tracks { { std::vector<std::int16_t>(163200, 1), true }, { std::vector<std::int16_t>(100000, 2), false } };
    order_and_pad(tracks);
    EXPECT_FALSE(tracks[0].system_audio);
    EXPECT_EQ(tracks[0].samples.size(), 163200u);
    // The microphone track, now first, is padded with zeros from sample 100,000 up to the longer
    // track's 163,200.
    EXPECT_EQ(tracks[0].samples.back(), 0);
    EXPECT_EQ(tracks[1].samples.size(), 163200u);
}

TEST(MeetingMix, TranscribesOnlyAudibleTracksAndDiarizesByTheSource)
{
    std::vector<CapturedTrack> tracks { { { 1, 2 }, false }, { { 3, 4 }, true } };
    std::vector<std::size_t> const only_first { 0 };
    // Only index 0 is audible, so the system-audio track keeps its slot but holds no samples. With
    // both sources, only the system-audio track is marked for diarization.
    auto both = map_transcription_tracks(tracks, only_first, MeetingSource::MicrophoneAndSystemAudio);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].samples.size(), 2u);
    EXPECT_FALSE(both[0].diarize);
    EXPECT_TRUE(both[1].samples.empty());
    EXPECT_TRUE(both[1].diarize);
    std::vector<CapturedTrack> const system { { { 1 }, true } };
    std::vector<std::size_t> const first { 0 };
    // The same track flagged as system audio is diarized under SystemAudio but not under
    // Microphone, so the source decides.
    EXPECT_TRUE(map_transcription_tracks(system, first, MeetingSource::SystemAudio)[0].diarize);
    EXPECT_FALSE(map_transcription_tracks(system, first, MeetingSource::Microphone)[0].diarize);
}

TEST(MeetingMix, NumbersTheKeptSegmentsWithoutGapsAndNamesOnlyTheSpeakersTheyUse)
{
    // 32000 to 48000 becomes 2.0 to 3.0 seconds at 16 kHz. The second text holds only spaces, a
    // no-break space and a newline, so it is dropped and the next kept segment takes its number.
    // The em space and ideographic space around the last text are trimmed.
    std::vector<SpeakerTranscript> const transcripts {
        { "  Bonjour à tous. ", "local-user", 0, 0, 16000 },
        { " \u00a0 \n", "speaker-1", 1, 8000, 24000 },
        { "Merci.", "speaker-2", 1, 32000, 48000 },
        { "\u2003On commence\u3000", std::nullopt, 1, 48000, 56000 },
    };
    auto const segments = build_meeting_segments(transcripts);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].id, "segment-0");
    EXPECT_EQ(segments[0].text, "Bonjour à tous.");
    EXPECT_EQ(segments[1].id, "segment-1");
    EXPECT_EQ(segments[1].speaker_id, std::optional<std::string>("speaker-2"));
    EXPECT_DOUBLE_EQ(segments[1].start_seconds, 2.0);
    EXPECT_DOUBLE_EQ(segments[1].end_seconds, 3.0);
    EXPECT_EQ(segments[2].text, "On commence");
    EXPECT_EQ(segments[2].speaker_id, std::nullopt);

    std::vector<MeetingSpeaker> const speakers { { "local-user", std::nullopt, true }, { "speaker-1", 1, false }, { "speaker-2", 2, false } };
    // speaker-1 appears only on the dropped blank transcript, so it is left out; the rest keep the
    // order of the speakers list.
    auto const named = speakers_named_by(speakers, segments);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].id, "local-user");
    EXPECT_EQ(named[1].id, "speaker-2");
}

TEST(MeetingRecordingJson, KeepsItsKeyOrderAndWritesTheFailuresOnlyWhenSet)
{
    MeetingRecording recording;
    recording.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    recording.started_ms = 1000;
    recording.ended_ms = 2000;
    recording.byte_count = 326444;
    recording.segments.push_back({ "segment-0", 0.5, 1.0, "Salut", "local-user" });
    recording.speakers.push_back({ "local-user", std::nullopt, true });
    // Unset values still appear: the audio file name and the speaker number are written as null,
    // 1.0 keeps its decimal point, and no error key is present.
    EXPECT_EQ(recording.to_json().dump(),
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","startedMs":1000,"endedMs":2000,"byteCount":326444,"audioFileName":null,)"
        R"("segments":[{"id":"segment-0","startSeconds":0.5,"endSeconds":1.0,"text":"Salut","speakerId":"local-user"}],"speakers":[{"id":"local-user","number":null,"isLocalUser":true}]})");

    // Setting the three errors appends their keys after speakers in a fixed order; only the error
    // built with a detail carries a detail key.
    recording.diarization_error = app_error("diarizationFailed", "d");
    recording.transcription_error = app_error("dictationEngineUnavailable", "t");
    recording.system_audio_error = app_error_with_detail("systemAudioCaptureFailed", "s", "gone");
    std::vector<std::string> keys;
    Json const full = recording.to_json();
    for (auto const& item : full.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "startedMs", "endedMs", "byteCount", "audioFileName", "segments", "speakers", "diarizationError", "transcriptionError", "systemAudioError" }));
    EXPECT_EQ(full["systemAudioError"].dump(), R"({"code":"systemAudioCaptureFailed","message":"s","detail":"gone"})");
}

}
}
