/*
 * Checks transcribe_speaker_segments against a scripted pass. ScriptedPass hands out one
 * diarization answer per call, in order, and for each speech piece returns text naming the track
 * that holds the piece and its sample range, so a test can read which slice each piece covered.
 * run points the pass at the tracks and cancel flag before calling, and pieces_of reduces a result
 * to label and range. A parameterised table covers merging, dropping, clamping and speaker
 * numbering on one sound-output track; the other tests cover several tracks, failed diarization,
 * empty input, and engine failure or cancellation.
 */
#include "meeting_diarization/speaker_transcription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrelin::meeting_diarization {
namespace {

// Samples per second; every time in seconds below becomes samples by multiplying by it, so 9.0 s
// is 144000.
constexpr std::uint64_t rate = 16000;

// The error of the first scripted diarization answer in the failure test; it is built again there
// so the kept error can be compared by value.
AppError diarization_failure()
{
    return app_error_with_detail("meetingDiarizationUnavailable", "L’identification des intervenants est indisponible : ses fichiers ou son moteur local sont absents.", "bin/libonnxruntime.so (No such file or directory)");
}

// Diarization answers from a script, one answer per diarized track in order;
// each piece's text names its track and range so the order shows.
using DiarizeAnswer = Result<std::vector<DiarizedSegment>>;

// The counters record how many diarization answers and speech pieces were used; fail_at_piece and
// cancel_at_piece pick a piece by its 0-based run order.
struct ScriptedPass {
    explicit ScriptedPass(std::vector<DiarizeAnswer> scripted = {})
        : answers(std::move(scripted))
    {
    }

    std::vector<DiarizeAnswer> answers;
    // run sets this and cancel_flag before the steps run, and the speech step dereferences both.
    std::vector<TranscriptionTrack> const* tracks = nullptr;
    std::size_t diarized = 0;
    std::size_t pieces_run = 0;
    std::optional<std::size_t> fail_at_piece;
    std::optional<std::size_t> cancel_at_piece;
    std::atomic<bool>* cancel_flag = nullptr;

    SpeakerPassSteps steps()
    {
        return {
            [this](std::span<std::int16_t const>) -> Result<std::vector<DiarizedSegment>> {
                // at throws when the code under test diarizes more tracks than answers were
                // scripted, rather than reading past the end.
                return answers.at(diarized++);
            },
            [this](std::span<std::int16_t const> samples, std::atomic<bool> const&) -> Result<std::string> {
                // pieces_run counts every call, including the failing one, so a failure at piece 1
                // leaves it at 2; an unset optional never equals a count, so nothing fails or
                // cancels unless scripted.
                std::size_t piece = pieces_run++;
                if (fail_at_piece == piece)
                    return unknown_error("Le moteur local a échoué : motif inconnu");
                // The flag is set, but this piece still returns its text; the code under test has
                // to notice the flag before the next piece.
                if (cancel_at_piece == piece)
                    cancel_flag->store(true);
                // Finds the track by address, as the first one whose span contains the piece;
                // every track is a prefix of the same zero buffer from silence, so only the
                // single-track table checks the text.
                for (std::size_t i = 0; i < tracks->size(); ++i) {
                    auto whole = (*tracks)[i].samples;
                    if (!whole.empty() && samples.data() >= whole.data() && samples.data() + samples.size() <= whole.data() + whole.size()) {
                        auto start = static_cast<std::uint64_t>(samples.data() - whole.data());
                        return "t" + std::to_string(i) + ":" + std::to_string(start) + "-" + std::to_string(start + samples.size());
                    }
                }
                return std::string("outside every track");
            },
        };
    }
};

// Points the pass at these tracks and this flag, then runs the code under test with the pass's
// steps.
Result<MeetingTranscription> run(ScriptedPass& pass, std::vector<TranscriptionTrack> const& tracks, std::atomic<bool>& cancel)
{
    pass.tracks = &tracks;
    pass.cancel_flag = &cancel;
    return transcribe_speaker_segments(pass.steps(), tracks, cancel);
}

// The label and sample range of one transcript; the label is empty for an unlabelled piece.
struct Piece {
    std::optional<std::string> label;
    std::uint64_t start;
    std::uint64_t end;
    bool operator==(Piece const&) const = default;
};

std::vector<Piece> pieces_of(MeetingTranscription const& result)
{
    std::vector<Piece> pieces;
    for (auto const& transcript : result.transcripts)
        pieces.push_back({ transcript.label, transcript.start, transcript.end });
    return pieces;
}

// A remote speaker's name is built from its number and carries that number; the local user has no
// number, and the two differ in the last field.
MeetingSpeaker remote(std::uint32_t number) { return { "speaker-" + std::to_string(number), number, false }; }
MeetingSpeaker const local_user { "local-user", std::nullopt, true };

// One static zero buffer of 1001 s serves every track, so the 1000 s case fits; the check fails
// the test if a longer track is asked for.
std::vector<std::int16_t> const& silence(std::uint64_t samples)
{
    static std::vector<std::int16_t> zeros(1001 * rate);
    EXPECT_LE(samples, zeros.size());
    return zeros;
}

// Both kinds of track are the first samples of the shared buffer and differ only in the flag,
// which is true for sound output and false for microphone.
TranscriptionTrack sound_output(std::uint64_t samples) { return { std::span(silence(samples)).first(samples), true }; }
TranscriptionTrack microphone(std::uint64_t samples) { return { std::span(silence(samples)).first(samples), false }; }

struct SegmentCase {
    char const* name;
    std::uint64_t track_samples;
    std::vector<DiarizedSegment> segments;
    std::vector<Piece> pieces;
    std::vector<MeetingSpeaker> speakers;
};

class SpeakerSegments : public testing::TestWithParam<SegmentCase> {};

// Each case runs on one sound-output track; the text check confirms that every transcript covers
// exactly the samples between its start and end.
TEST_P(SpeakerSegments, BecomeLabelledPiecesNumberedByFirstAppearance)
{
    auto const& c = GetParam();
    ScriptedPass pass({ c.segments });
    std::vector tracks { sound_output(c.track_samples) };
    std::atomic<bool> cancel = false;
    auto result = run(pass, tracks, cancel);
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(pieces_of(*result), c.pieces);
    EXPECT_EQ(result->speakers, c.speakers);
    EXPECT_FALSE(result->diarization_error);
    for (auto const& transcript : result->transcripts)
        EXPECT_EQ(transcript.text, "t0:" + std::to_string(transcript.start) + "-" + std::to_string(transcript.end));
}

// NaN times must be dropped, as the NotANumber case checks.
double const nan = std::numeric_limits<double>::quiet_NaN();

// In FifteenSeconds, index 0 runs 0–5 s and 5.5–9 s, and the 0.5 s gap merges these into 0–144000;
// index 1 gives 152000–192000, and the last 0.25 s segment is dropped. ThousandSeconds splits at
// 13,440,000 samples, an 840 s piece, leaving 160 s. In HalfSecondDropped, only the kept segment's
// index gets a number, so index 1 becomes speaker-1.
INSTANTIATE_TEST_SUITE_P(Table, SpeakerSegments, testing::Values(SegmentCase { "FifteenSeconds", 15 * rate, { { 0.0, 5.0, 0 }, { 5.5, 9.0, 0 }, { 9.5, 12.0, 1 }, { 12.25, 12.5, 0 } }, { { "speaker-1", 0, 144000 }, { "speaker-2", 152000, 192000 } }, { remote(1), remote(2) } }, SegmentCase { "GapOfHalfASecondMerges", 10 * rate, { { 0.0, 1.0, 0 }, { 1.5, 3.0, 0 } }, { { "speaker-1", 0, 48000 } }, { remote(1) } }, SegmentCase { "GapOfThreeQuartersDoesNot", 10 * rate, { { 0.0, 1.0, 0 }, { 1.75, 3.0, 0 } }, { { "speaker-1", 0, 16000 }, { "speaker-1", 28000, 48000 } }, { remote(1) } }, SegmentCase { "OverlapJoinsKeepingTheLaterEnd", 10 * rate, { { 2.0, 3.0, 0 }, { 0.0, 5.0, 0 } }, { { "speaker-1", 0, 80000 } }, { remote(1) } }, SegmentCase { "HalfSecondDroppedThreeQuartersKept", 10 * rate, { { 0.0, 0.5, 0 }, { 2.0, 2.75, 1 } }, { { "speaker-1", 32000, 44000 } }, { remote(1) } }, SegmentCase { "NotANumberNegativeStartAndReversedDropped", 10 * rate, { { nan, 3.0, 0 }, { 1.0, nan, 0 }, { -1.0, 3.0, 0 }, { 5.0, 2.0, 0 }, { 4.0, 5.0, 3 } }, { { "speaker-1", 64000, 80000 } }, { remote(1) } }, SegmentCase { "ThousandSecondsSplitAtTheLongestPiece", 1000 * rate, { { 0.0, 1000.0, 0 } }, { { "speaker-1", 0, 13'440'000 }, { "speaker-1", 13'440'000, 16'000'000 } }, { remote(1) } }, SegmentCase { "ClampedToTheTrackAndPastItsEndNothing", 10 * rate, { { 8.0, 12.0, 0 }, { 11.0, 14.0, 1 } }, { { "speaker-1", 128000, 160000 } }, { remote(1) } }, SegmentCase { "SaturatingEndIsClamped", 10 * rate, { { 9.0, 1e300, 0 } }, { { "speaker-1", 144000, 160000 } }, { remote(1) } }, SegmentCase { "IndexesOneThenZero", 10 * rate, { { 0.0, 1.0, 1 }, { 2.0, 3.0, 0 }, { 4.0, 5.0, 1 } }, { { "speaker-1", 0, 16000 }, { "speaker-2", 32000, 48000 }, { "speaker-1", 64000, 80000 } }, { remote(1), remote(2) } }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

// Only the two sound outputs are diarized, and both microphones become local-user. The pieces
// starting at 0 s are ordered by track, and the speaker-2 piece at 2 s comes last.
TEST(SpeakerTracks, NumberAcrossTracksKeepOneLocalUserAndOrderTiesByTrack)
{
    // Microphone, two sound outputs, another microphone: the second output's
    // engine index 0 is a new speaker, numbered after the first output's two.
    ScriptedPass pass({ std::vector<DiarizedSegment> { { 0.0, 1.0, 0 }, { 2.0, 3.0, 1 } }, std::vector<DiarizedSegment> { { 0.0, 2.0, 0 } } });
    std::vector tracks { microphone(5 * rate), sound_output(5 * rate), sound_output(5 * rate), microphone(5 * rate) };
    std::atomic<bool> cancel = false;
    auto result = run(pass, tracks, cancel);
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(result->speakers, (std::vector { local_user, remote(1), remote(2), remote(3) }));
    std::vector<std::pair<std::size_t, std::optional<std::string>>> order;
    for (auto const& transcript : result->transcripts)
        order.emplace_back(transcript.track, transcript.label);
    using Entry = std::pair<std::size_t, std::optional<std::string>>;
    EXPECT_EQ(order, (std::vector<Entry> { { 0, "local-user" }, { 1, "speaker-1" }, { 2, "speaker-3" }, { 3, "local-user" }, { 1, "speaker-2" } }));
}

TEST(SpeakerTracks, FailedOrEmptyDiarizationLeavesTheTrackUnlabelledKeepingTheFirstError)
{
    AppError later = app_error_with_detail("meetingDiarizationFailed", "L’identification des intervenants a échoué.", "segments absents");
    // The answers are a failure, a later failure, no segments, and one 0.3 s segment too short to
    // keep. Every track therefore ends up as one unlabelled piece over its whole length, and only
    // the first error is kept.
    ScriptedPass pass({ diarization_failure(), later, std::vector<DiarizedSegment> {}, std::vector<DiarizedSegment> { { 0.0, 0.3, 0 } } });
    std::vector tracks { sound_output(3 * rate), sound_output(2 * rate), sound_output(rate), sound_output(rate) };
    std::atomic<bool> cancel = false;
    auto result = run(pass, tracks, cancel);
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(result->diarization_error, diarization_failure());
    EXPECT_TRUE(result->speakers.empty());
    ASSERT_EQ(result->transcripts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result->transcripts[i].track, i);
        EXPECT_EQ(result->transcripts[i].label, std::nullopt);
        EXPECT_EQ(result->transcripts[i].end, tracks[i].samples.size());
    }
}

TEST(SpeakerTracks, EmptyTracksAreSkippedAndNothingAtAllIsNoUsableSound)
{
    // An empty list and a list of zero-length tracks both fail with the same error before any
    // diarization call.
    for (std::vector<TranscriptionTrack> tracks : { std::vector<TranscriptionTrack> {}, std::vector { microphone(0), sound_output(0) } }) {
        ScriptedPass pass;
        std::atomic<bool> cancel = false;
        auto result = run(pass, tracks, cancel);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), unknown_error("Ce fichier ne contient aucun son exploitable."));
        EXPECT_EQ(pass.diarized, 0u);
    }
}

TEST(SpeakerTracks, SpeechEngineFailureOrCancelEndsTheWholeCallWithNothing)
{
    AppError cancelled = unknown_error("transcription-annulee");
    struct Case {
        std::optional<std::size_t> fail_at;
        std::optional<std::size_t> cancel_at;
        bool cancel_before = false;
        AppError error;
        std::size_t pieces_run;
    };
    // A failure at index 1 hits the second piece, so two pieces ran. A cancel at index 0 sets the
    // flag during the first piece, so one ran. A flag already set before the call stops it before
    // diarization and before any piece.
    for (auto const& c : {
             Case { 1, std::nullopt, false, unknown_error("Le moteur local a échoué : motif inconnu"), 2 },
             // Set while the first piece runs: the check before the next one stops.
             Case { std::nullopt, 0, false, cancelled, 1 },
             Case { std::nullopt, std::nullopt, true, cancelled, 0 },
         }) {
        ScriptedPass pass({ std::vector<DiarizedSegment> { { 0.0, 1.0, 0 }, { 2.0, 3.0, 1 } } });
        pass.fail_at_piece = c.fail_at;
        pass.cancel_at_piece = c.cancel_at;
        std::vector tracks { microphone(4 * rate), sound_output(4 * rate) };
        std::atomic<bool> cancel = c.cancel_before;
        auto result = run(pass, tracks, cancel);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(pass.pieces_run, c.pieces_run);
        // The sound output's single diarization has run in both cases where the call starts
        // uncancelled.
        EXPECT_EQ(pass.diarized, c.cancel_before ? 0u : 1u);
    }
}

}
}
