/*
 * Checks the PCM-to-mono conversion, the whole-buffer resampler to 16 kHz and StreamResampler,
 * which must give the same samples as the whole-buffer resampler however its input is split and
 * when the rate changes mid-stream. The whole-buffer function is the reference that the streamed
 * results are compared against.
 */
#include "audio_decode/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tovrelin::audio_decode {
namespace {

TEST(PcmBytesToMono, ConvertsEachWidthAndIgnoresPartialFrames)
{
    // Two little-endian 16-bit frames, 0x7FFF and 0x8000, plus one stray byte; the stray byte
    // makes no sample.
    std::vector<std::uint8_t> stereo16 { 0xFF, 0x7F, 0x00, 0x80, 0x42 };
    auto mono = pcm_bytes_to_mono(stereo16, 2, 16);
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->size(), 1u);
    // The mono value is the mean of the two channels: 32767/32768 and -32768/32768 = -1, halved.
    EXPECT_FLOAT_EQ((*mono)[0], (32767.0f / 32768.0f - 1.0f) / 2.0f);

    // A width of 12 bits is not accepted, so no result at all.
    EXPECT_FALSE(pcm_bytes_to_mono(stereo16, 2, 12));
    // 24-bit little-endian 0x800000 is the most negative value and maps to exactly -1.
    EXPECT_EQ(pcm_bytes_to_mono(std::vector<std::uint8_t> { 0x00, 0x00, 0x80 }, 1, 24)->at(0), -1.0f);
    // 8-bit samples are unsigned around 128, so byte 0 gives -1.
    EXPECT_EQ(pcm_bytes_to_mono(std::vector<std::uint8_t> { 0 }, 1, 8)->at(0), -1.0f);
    // (255 - 128) / 128 = 0.9921875; a channel count of 0 still yields one sample here.
    EXPECT_EQ(pcm_bytes_to_mono(std::vector<std::uint8_t> { 255 }, 0, 8)->at(0), 0.9921875f);
    EXPECT_NEAR(pcm_bytes_to_mono(std::vector<std::uint8_t> { 0xFF, 0x7F }, 1, 16)->at(0), 0.999969f, 1e-6);
    EXPECT_EQ(pcm_bytes_to_mono(std::vector<std::uint8_t> { 0, 0, 0, 0x80 }, 1, 32)->at(0), -1.0f);
}

// At 16 kHz no resampling happens and only the float-to-int16 step is checked.
TEST(ResampleMonoTo16k, ClampsScalesAndTruncatesAtTheSameRate)
{
    std::vector<float> input { 1.0f, -1.0f, 1.5f, 0.5f, -2.0f, NAN };
    // The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, not -32768; 0.5 gives 16383
    // because 16383.5 is truncated; values past ±1 clamp; NaN gives 0.
    EXPECT_EQ(resample_mono_to_16k(input, 16000), (std::vector<std::int16_t> { 32767, -32767, 32767, 16383, -32767, 0 }));
}

TEST(ResampleMonoTo16k, DoublesAn8kInputAndEndsOnItsLastSample)
{
    std::vector<float> input { 0.0f, 0.5f, -0.25f, 1.0f };
    // Doubling 4 samples at 8 kHz gives 8 at 16 kHz.
    auto output = resample_mono_to_16k(input, 8000);
    ASSERT_EQ(output.size(), 8u);
    for (std::size_t k = 0; k < input.size(); ++k)
        EXPECT_EQ(output[2 * k], internal_sample_of(input[k]));
    // The last output repeats the last input rather than running past it.
    EXPECT_EQ(output.back(), internal_sample_of(input.back()));
    // One second at 44100 Hz gives exactly one second, 16000 samples.
    EXPECT_EQ(resample_mono_to_16k(std::vector<float>(44100, 0.1f), 44100).size(), 16000u);
    EXPECT_TRUE(resample_mono_to_16k({}, 44100).empty());
}

// The streamed conversion must give, stretch by stretch, what the whole-buffer
// conversion gives, whatever the sizes of the pieces it is fed.
class StreamResamplerMatchesWhole : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(StreamResamplerMatchesWhole, ForRandomPieceSizes)
{
    std::uint32_t rate = GetParam();
    // Seeding with the rate makes each rate's piece sizes and values repeat from run to run.
    std::mt19937 random(rate);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    std::uniform_int_distribution<std::size_t> piece(1, 3000);
    // Lengths of 1, 2 and 7 are shorter than most pieces; 12345 and 48001 span many pieces and end
    // on an odd count.
    for (std::size_t length : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 7 }, std::size_t { 12345 }, std::size_t { 48001 } }) {
        std::vector<float> input(length);
        for (float& v : input)
            v = value(random);
        std::vector<std::int16_t> streamed;
        StreamResampler resampler(streamed);
        for (std::size_t at = 0; at < input.size();) {
            std::size_t count = std::min(piece(random), input.size() - at);
            resampler.push(std::span(input).subspan(at, count), rate);
            at += count;
        }
        // finish() flushes whatever the resampler still holds; without it the streamed output
        // would be short.
        resampler.finish();
        EXPECT_EQ(streamed, resample_mono_to_16k(input, rate)) << "length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, StreamResamplerMatchesWhole, ::testing::Values(8000u, 11025u, 16000u, 22050u, 24000u, 44100u, 48000u, 96000u), [](auto const& param_info) { return std::to_string(param_info.param); });

TEST(StreamResampler, ResamplesEachStretchOfARateOnItsOwn)
{
    // One second at each rate, with different values so a mixed-up boundary would show.
    std::vector<float> first(44100, 0.25f), second(48000, -0.25f);
    std::vector<std::int16_t> streamed;
    StreamResampler resampler(streamed);
    resampler.push(first, 44100);
    resampler.push(second, 48000);
    resampler.finish();
    auto expected = resample_mono_to_16k(first, 44100);
    auto tail = resample_mono_to_16k(second, 48000);
    expected.insert(expected.end(), tail.begin(), tail.end());
    // 16000 samples for each one-second stretch.
    EXPECT_EQ(streamed.size(), 32000u);
    EXPECT_EQ(streamed, expected);
}

}
}
