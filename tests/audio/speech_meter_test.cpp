/*
 * Tests SpeechMeter and gate_speech. SpeechMeter cuts fed audio into frames of speech_frame_length
 * samples and judges each frame as speech or not from its RMS against a noise floor. gate_speech
 * keeps the speech chunks of a whole recording. Helpers build frames of one constant level, so
 * each frame's RMS equals that level. The tests read counters through state() and timings in
 * seconds through snapshot().
 */
#include "audio/speech_meter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tovrelin;
using namespace tovrelin::audio;

namespace {

std::vector<std::int16_t> frame_of(std::int16_t level, std::size_t length = speech_frame_length)
{
    // A constant frame's RMS is exactly its level, which makes thresholds such as 35 against 36
    // testable.
    return std::vector<std::int16_t>(length, level);
}

// Feeds frames of the given constant levels (each frame's RMS is its level).
void feed_levels(SpeechMeter& meter, std::vector<std::int16_t> const& levels)
{
    for (std::int16_t level : levels)
        meter.feed(frame_of(level));
}

std::vector<std::int16_t> repeat(std::int16_t level, std::size_t count)
{
    return std::vector<std::int16_t>(count, level);
}

std::vector<std::int16_t> concat(std::vector<std::vector<std::int16_t>> const& parts)
{
    std::vector<std::int16_t> out;
    for (auto const& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Speech decisions of the rule for a sequence of frame levels.
struct RuleCase {
    char const* name;
    std::vector<std::int16_t> levels;
    // Counts hang-over frames too: after speech opens, each frame up to the one that ends it is
    // counted.
    std::size_t speech_frames;
    bool in_speech_after;
};

void PrintTo(RuleCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FrameRule : public testing::TestWithParam<RuleCase> {};

TEST_P(FrameRule, CountsSpeechFrames)
{
    RuleCase const& c = GetParam();
    SpeechMeter meter;
    feed_levels(meter, c.levels);
    auto state = meter.state();
    // speech_samples grows by a whole frame per speech frame, so the expected count is frames ×
    // speech_frame_length.
    EXPECT_EQ(state.speech_samples, c.speech_frames * speech_frame_length);
    EXPECT_EQ(state.rule.in_speech, c.in_speech_after);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FrameRule,
    testing::Values(
        RuleCase { "OpensAt36", { 36 }, 1, true },
        RuleCase { "DoesNotOpenAt35", { 35 }, 0, false },
        // Once open, 22 (≥ 21.6) holds with a reset quiet count; 21 is quiet.
        RuleCase { "HoldsAt22", concat({ { 36 }, repeat(21, 11), { 22 }, repeat(21, 11) }), 24, true },
        RuleCase { "TwelfthQuietFrameEnds", concat({ { 36 }, repeat(21, 12) }), 12, false },
        RuleCase { "SilenceNeverOpens", repeat(0, 50), 0, false },
        // RMS 30 never opens; at frame 40 the floor becomes 30, so 89 stays
        // below 3 × 30 and 90 opens.
        RuleCase { "BackgroundRaisesFloor", concat({ repeat(30, 40), { 89 }, { 90 } }), 1, true },
        // RMS 100 opens at once; at frame 40 the floor becomes 100, frames 41
        // to 51 are hang-over and frame 52 ends speech.
        RuleCase { "LoudBackgroundEndsAfterFloorCatchesUp", repeat(100, 52), 51, false },
        RuleCase { "LoudBackgroundHangOverStillCounts", repeat(100, 51), 51, true },
        // A window of zeros leaves the floor at 12: 36 still opens.
        RuleCase { "FloorNeverBelowTwelve", concat({ repeat(0, 40), { 36 } }), 1, true }),
    [](auto const& p) { return std::string(p.param.name); });

TEST(SpeechMeter, FloorNeverDropsBelowTwelve)
{
    SpeechMeter meter;
    feed_levels(meter, repeat(0, 40));
    // A window of 40 frames sets the floor; all-zero frames still leave it at 12, and a window of
    // level 30 raises it to 30.
    EXPECT_EQ(meter.state().rule.floor, 12.0);
    feed_levels(meter, repeat(30, 40));
    EXPECT_EQ(meter.state().rule.floor, 30.0);
}

TEST(SpeechMeter, SilenceGrowsZeroRunOnly)
{
    SpeechMeter meter;
    feed_levels(meter, repeat(0, 3));
    auto snapshot = meter.snapshot();
    // Fields are peak, speech seconds, seconds since speech (none before any speech) and zero
    // seconds. Three 2048-sample frames at 16 kHz are 3 × 0.128 = 0.384 s of zeros.
    EXPECT_EQ(snapshot, (SignalSnapshot { 0.0, 0.0, std::nullopt, 3 * 0.128 }));
    // One non-zero sample ends the zero run.
    auto frame = frame_of(0);
    frame[100] = 1;
    meter.feed(frame);
    EXPECT_EQ(meter.snapshot().zero_seconds, 0.0);
}

TEST(SpeechMeter, OneLoudFrameThenSilence)
{
    SpeechMeter meter;
    feed_levels(meter, { 1000 });
    feed_levels(meter, repeat(0, 11));
    // The loud frame and its 11 hang-over frames are 12 speech frames: 12 × 0.128 = 1.536 s.
    EXPECT_EQ(meter.snapshot().speech_seconds, 1.536);
    EXPECT_EQ(meter.snapshot().seconds_since_speech, 0.0);
    // The 12th quiet frame ends speech and starts counting.
    feed_levels(meter, repeat(0, 1));
    // The ending frame is the first counted after speech. With four more frames, 5 × 0.128 s have
    // passed, while speech seconds stay at 1.536.
    EXPECT_EQ(meter.snapshot().seconds_since_speech, 0.128);
    feed_levels(meter, repeat(0, 4));
    auto snapshot = meter.snapshot();
    EXPECT_EQ(snapshot.speech_seconds, 1.536);
    EXPECT_DOUBLE_EQ(*snapshot.seconds_since_speech, 5 * 0.128);
}

struct PeakCase {
    char const* name;
    std::vector<std::int16_t> frame;
    double peak_normalized;
};

void PrintTo(PeakCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Peak : public testing::TestWithParam<PeakCase> {};

TEST_P(Peak, ComesFromSpeechFramesOnly)
{
    SpeechMeter meter;
    meter.feed(GetParam().frame);
    // The peak is normalized by 32768, so −32768 gives exactly 1.0 and 16384 gives 0.5. A frame
    // that is not speech leaves it at 0 even with a loud sample.
    EXPECT_EQ(meter.snapshot().peak_normalized, GetParam().peak_normalized);
}

std::vector<std::int16_t> loud_with(std::int16_t sample)
{
    // Level 200 is well above the opening threshold of 36, so the frame counts as speech and its
    // peak is taken.
    auto frame = frame_of(200);
    frame[7] = sample;
    return frame;
}

std::vector<std::int16_t> quiet_with(std::int16_t sample)
{
    auto frame = frame_of(0);
    frame[7] = sample; // RMS 1000 / √2048 ≈ 22: below 36
    return frame;
}

INSTANTIATE_TEST_SUITE_P(Table, Peak,
    testing::Values(
        PeakCase { "FullScaleNegativeIsOne", loud_with(-32768), 1.0 },
        PeakCase { "HalfScale", loud_with(16384), 0.5 },
        PeakCase { "NonSpeechFrameLeavesPeak", quiet_with(1000), 0.0 }),
    [](auto const& p) { return std::string(p.param.name); });

TEST(SpeechMeter, KeepsPartialFramePending)
{
    SpeechMeter meter;
    meter.feed(frame_of(1000, 2047));
    auto state = meter.state();
    EXPECT_EQ(state.pending.size(), 2047u);
    EXPECT_EQ(state.speech_samples, 0u);
    EXPECT_EQ(state.rule.window_count, 0u);

    // 2047 pending + 3000 = 5047 samples make two full frames (4096), leaving 951 pending.
    meter.feed(frame_of(1000, 3000));
    state = meter.state();
    EXPECT_EQ(state.speech_samples, 2 * speech_frame_length);
    EXPECT_EQ(state.pending.size(), 2047u + 3000u - 2 * speech_frame_length);
}

TEST(SpeechMeter, ConvertsBlocksFromItsFormat)
{
    SpeechMeter meter;
    meter.set_format(48000, 2);
    // 6,144 stereo frames at 48 kHz are 2,048 samples at 16 kHz.
    meter.feed(frame_of(500, 6144 * 2));
    EXPECT_EQ(meter.state().speech_samples, speech_frame_length);
    EXPECT_TRUE(meter.state().pending.empty());

    // Each block's 16 kHz length is floored separately: 440 samples at
    // 44.1 kHz give 159, not 159.64.
    SpeechMeter slow;
    slow.set_format(44100, 1);
    for (int i = 0; i < 10; ++i)
        slow.feed(frame_of(500, 440));
    // Ten blocks of 159 samples are 1590, still under one 2048-sample frame, so nothing has been
    // judged yet.
    EXPECT_EQ(slow.state().pending.size(), 1590u);
}

TEST(SpeechMeter, OtherSampleTypesConvertLikeCapture)
{
    SpeechMeter from_u16;
    // The peak is kept as a magnitude: −32768 from unsigned 0 normalizes to 1.0.
    from_u16.feed_u16(std::vector<std::uint16_t>(speech_frame_length, 0)); // all -32768
    EXPECT_EQ(from_u16.snapshot().peak_normalized, 1.0);

    SpeechMeter from_f32;
    from_f32.feed_f32(std::vector<float>(speech_frame_length, -1.0f)); // all -32767
    // −1.0f converts to −32767, so the stored peak magnitude is 32767 rather than 32768.
    EXPECT_EQ(from_f32.state().peak, 32767);
}

TEST(SignalSnapshot, JsonKeysInOrderWithNullBeforeSpeech)
{
    // Keys keep insertion order, and an empty seconds-since-speech is written as null.
    EXPECT_EQ(SignalSnapshot {}.to_json().dump(), R"({"peakNormalized":0.0,"speechSeconds":0.0,"secondsSinceSpeech":null,"zeroSeconds":0.0})");
    EXPECT_EQ((SignalSnapshot { 0.5, 1.536, 0.128, 0.0 }).to_json().dump(), R"({"peakNormalized":0.5,"speechSeconds":1.536,"secondsSinceSpeech":0.128,"zeroSeconds":0.0})");
}

struct GateCase {
    char const* name;
    std::vector<std::int16_t> input;
    std::vector<std::int16_t> expected;
};

void PrintTo(GateCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Gate : public testing::TestWithParam<GateCase> {};

TEST_P(Gate, KeepsSpeechChunks)
{
    EXPECT_EQ(gate_speech(GetParam().input), GetParam().expected);
}

// Whole chunks of one level, each chunk being one meter frame long.
std::vector<std::int16_t> chunks(std::int16_t level, std::size_t count)
{
    return repeat(level, count * speech_frame_length);
}

// Worked cases: after two speech chunks, 11 of 20 quiet chunks are kept as hang-over. Quiet chunks
// before any speech are dropped. A 100-sample tail at 1000 is judged by its own RMS, so it is kept
// while the quiet chunk before it goes. Input with no speech at all, whole chunks or shorter,
// comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, Gate,
    testing::Values(
        GateCase { "Empty", {}, {} },
        GateCase { "ShortQuietInputComesBackWhole", repeat(20, 1000), repeat(20, 1000) },
        GateCase { "NoSpeechComesBackWhole", chunks(5, 3), chunks(5, 3) },
        GateCase { "SpeechThenTwentyQuietKeepsElevenHangOver", concat({ chunks(1000, 2), chunks(3, 20) }), concat({ chunks(1000, 2), chunks(3, 11) }) },
        GateCase { "ShortLastChunkJudgedOnItsOwnLength", concat({ chunks(3, 1), repeat(1000, 100) }), repeat(1000, 100) },
        GateCase { "QuietBeforeSpeechDropped", concat({ chunks(3, 4), chunks(800, 1) }), chunks(800, 1) }),
    [](auto const& p) { return std::string(p.param.name); });

}
