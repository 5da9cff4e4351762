/*
 * Checks the chunking helpers at 16000 samples per second: detect_silence_gaps finds half-open
 * silent ranges by frames of 2048 samples, split_at_silences cuts a length into chunks of at most
 * 840 seconds, preferring the middle of the last gap inside that window, and join_transcript_texts
 * joins the chunk texts. At this rate 840 seconds is 13,440,000 samples, the hard cut the
 * expectations below use.
 */
#include "file_transcription/silence_chunking.h"

#include <gtest/gtest.h>

namespace tovrelin::file_transcription {

void PrintTo(SampleRange const& range, std::ostream* out) { *out << "[" << range.start << ", " << range.end << ")"; }

namespace {

// One minute at 16000 samples per second, 960,000 samples.
constexpr std::uint64_t Minute = 16000 * 60;

// Speech-like: loud frames with a silent one every 20, which keeps the noise
// floor low without ever making a silence long enough to be a gap.
std::vector<std::int16_t> loud(std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (i / 2048) % 20 == 0 ? 0 : static_cast<std::int16_t>(i % 2 ? 8000 : -8000);
    return samples;
}

TEST(DetectSilenceGaps, DigitalSilenceIsOneGapAndOneChunk)
{
    std::vector<std::int16_t> silence(10 * Minute, 0);
    auto gaps = detect_silence_gaps(silence, 16000, 2048);
    EXPECT_EQ(gaps, (std::vector<SampleRange> { { 0, 10 * Minute } }));
    // Ten minutes, 9,600,000 samples, fit in one chunk under the 840-second limit.
    EXPECT_EQ(split_at_silences(silence.size(), 16000, gaps, 840.0), (std::vector<SampleRange> { { 0, 9'600'000 } }));
    // loud(1000) lies inside frame 0, which loud leaves at zero, and still gives no gap; an empty
    // input gives none either.
    EXPECT_TRUE(detect_silence_gaps(loud(1000), 16000, 2048).empty());
    EXPECT_TRUE(detect_silence_gaps({}, 16000, 2048).empty());
}

TEST(DetectSilenceGaps, AGapAfterSpeechStartsAfterTheHangOver)
{
    auto samples = loud(10 * 16000);
    samples.resize(20 * 16000, 0);
    auto gaps = detect_silence_gaps(samples, 16000, 2048);
    ASSERT_EQ(gaps.size(), 1u);
    // The last frame holding loud samples ends at frame boundary 79 × 2048.
    std::uint64_t last_loud_end = (160000 / 2048 + 1) * 2048;
    // 160000 / 2048 is 78 in integers, so the boundary is 161,792 and the gap starts eleven frames
    // later, at 184,320.
    EXPECT_EQ(gaps[0].start, last_loud_end + 11 * 2048);
    EXPECT_EQ(gaps[0].end, samples.size());
}

TEST(SplitAtSilences, CutsAtTheLastSilenceInTheWindowOrHard)
{
    auto at = [](double minutes) { return static_cast<std::uint64_t>(minutes * Minute); };
    std::vector<SampleRange> pauses { { at(9.0) - 4800, at(9.0) + 4800 }, { at(13.0 + 50.0 / 60) - 4800, at(13.0 + 50.0 / 60) + 4800 } };
    // The pause at 13:50 is the last one before 14:00, so the cut falls at its middle, 13,280,000;
    // the remaining 6:10 needs no cut.
    EXPECT_EQ(split_at_silences(at(20), 16000, pauses, 840.0), (std::vector<SampleRange> { { 0, at(13.0 + 50.0 / 60) }, { at(13.0 + 50.0 / 60), at(20) } }));
    // Without pauses the cut is hard, at exactly 840 seconds.
    EXPECT_EQ(split_at_silences(at(15), 16000, {}, 840.0), (std::vector<SampleRange> { { 0, 13'440'000 }, { 13'440'000, 14'400'000 } }));
    std::vector<SampleRange> on_the_limit { { 13'440'000 - 100, 13'440'000 + 100 } };
    // A pause centred exactly on the limit cuts there.
    EXPECT_EQ(split_at_silences(at(15), 16000, on_the_limit, 840.0).front().end, 13'440'000u);
    std::vector<SampleRange> at_the_start { { 0, 0 } };
    EXPECT_EQ(split_at_silences(at(15), 16000, at_the_start, 840.0).front().end, 13'440'000u) << "a middle at the position is no cut";
    EXPECT_TRUE(split_at_silences(0, 16000, {}, 840.0).empty());
}

TEST(JoinTranscriptTexts, TrimsAndDropsBlanks)
{
    std::vector<std::string> texts { " un ", "", "   ", "deux\n" };
    // Each text is trimmed, empty and blank ones dropped, and the rest joined with single spaces.
    EXPECT_EQ(join_transcript_texts(texts), "un deux");
    EXPECT_EQ(join_transcript_texts({}), "");
}

}
}
