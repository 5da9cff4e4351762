/*
 * Checks the WAV writer. encode_wav_pcm16 writes a 44-byte RIFF header declaring 16-bit mono PCM
 * at 16 kHz, then the samples low byte first. The RIFF and data sizes grow by two bytes per
 * sample. wav_header_pcm16 refuses a sample count whose sizes would no longer fit 32 bits, with
 * the code wavRecordingTooLong.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tovrelin::audio;

namespace {

std::uint32_t u32_at(std::vector<std::uint8_t> const& b, std::size_t at)
{
    // Reads a little-endian 32-bit field at the given byte offset.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

struct WavCase {
    char const* name;
    std::vector<std::int16_t> samples;
    std::size_t size;
    std::uint32_t riff_size;
    std::uint32_t data_size;
};

void PrintTo(WavCase const& value, std::ostream* out)
{
    *out << value.name;
}

class WavWriter : public testing::TestWithParam<WavCase> {};

TEST_P(WavWriter, SizesFollowSampleCount)
{
    WavCase const& c = GetParam();
    auto wav = encode_wav_pcm16(c.samples);
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->size(), c.size);
    EXPECT_EQ(u32_at(*wav, 4), c.riff_size);
    EXPECT_EQ(u32_at(*wav, 40), c.data_size);
}

// Sizes are 44 + 2n bytes in all, a RIFF size of 36 + 2n and a data size of 2n: one sample gives
// 46, 38 and 2.
INSTANTIATE_TEST_SUITE_P(Edges, WavWriter,
    testing::Values(
        WavCase { "Empty", {}, 44, 36, 0 },
        WavCase { "OneSample", { -2 }, 46, 38, 2 },
        WavCase { "ThreeSamples", { 1, 2, 3 }, 50, 42, 6 }),
    [](auto const& p) { return std::string(p.param.name); });

TEST(WavWriter, HeaderDeclaresPcm16Mono16kAndSamplesFollowLowByteFirst)
{
    auto wav = encode_wav_pcm16(std::vector<std::int16_t> { -2, 0x0102 });
    ASSERT_TRUE(wav);
    // The format chunk holds PCM (1), one channel, rate 0x3E80 = 16000, byte rate 0x7D00 = 32000,
    // block alignment 2 and 16 bits per sample.
    std::vector<std::uint8_t> const expected {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
        0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0, 2, 0, 16, 0,
        'd', 'a', 't', 'a', 4, 0, 0, 0,
        0xFE, 0xFF, 0x02, 0x01
    };
    EXPECT_EQ(*wav, expected);
}

TEST(WavWriter, LongestRecordingFitsAndOneMoreIsRefused)
{
    auto longest = wav_header_pcm16(wav_max_samples);
    ASSERT_TRUE(longest);
    std::vector<std::uint8_t> const header(longest->begin(), longest->end());
    // At the limit the data size is 0xFFFFFFFF − 37 and the RIFF size is 36 more. One more sample
    // adds 2 bytes and would push the RIFF size past 32 bits.
    EXPECT_EQ(u32_at(header, 4), 0xFFFFFFFFu - 1);
    EXPECT_EQ(u32_at(header, 40), 0xFFFFFFFFu - 37);

    for (std::uint64_t count : { wav_max_samples + 1, std::uint64_t(1) << 31, std::uint64_t(1) << 40 }) {
        auto refused = wav_header_pcm16(count);
        ASSERT_FALSE(refused) << count;
        EXPECT_EQ(refused.error().code, "wavRecordingTooLong");
    }
}

}
