/*
 * Table tests for the sample conversions. downmix_resample averages each frame's channels and
 * resamples that mean to the output rate; it is checked against exact worked outputs, output
 * lengths and the int16 range. sample_from_f32 and the append helpers turn capture blocks into
 * int16, and pcm16_le_bytes serializes samples low byte first. Each parameter type has a PrintTo,
 * so a failing case is reported by its name or fields rather than as raw bytes.
 */
#include "audio/audio_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

using namespace tovrelin::audio;

namespace {

struct Conversion {
    char const* name;
    std::vector<std::int16_t> input;
    std::uint16_t channels;
    std::uint32_t input_rate;
    std::uint32_t output_rate;
    std::vector<std::int16_t> expected;
};

void PrintTo(Conversion const& value, std::ostream* out)
{
    *out << value.name;
}

class DownmixResample : public testing::TestWithParam<Conversion> {};

TEST_P(DownmixResample, GivesExactSamples)
{
    Conversion const& c = GetParam();
    // Exact equality: every case fixes each output sample, including how means and interpolated
    // values are truncated.
    EXPECT_EQ(downmix_resample(c.input, c.channels, c.input_rate, c.output_rate), c.expected);
}

// Worked examples: in StereoMeansTruncated, (1 + 2) / 2 = 1.5 gives 1, (−1 − 2) / 2 = −1.5 gives
// −1, and the lone 7 forms a short frame of its own. In UpsampleTo48kTruncates, outputs sit a
// third of an input frame apart, so 100 to 200 gives 133.3 and 166.7, truncated to 133 and 166. A
// zero rate on either side yields an empty result.
INSTANTIATE_TEST_SUITE_P(WorkedResults, DownmixResample,
    testing::Values(
        Conversion { "StereoMeansTruncatedShortLastFrame", { 1, 2, -1, -2, 7 }, 2, 16000, 16000, { 1, -1, 7 } },
        Conversion { "UpsampleTo24kRepeatsLastMean", { 0, 300, 600, 900 }, 1, 16000, 24000, { 0, 200, 400, 600, 800, 899 } },
        Conversion { "UpsampleTo48kTruncates", { 100, 200 }, 1, 16000, 48000, { 100, 133, 166, 200, 200, 200 } },
        Conversion { "EmptyInput", {}, 2, 48000, 16000, {} },
        Conversion { "ZeroChannelsCountAsOne", { 5, -7, 9 }, 0, 16000, 16000, { 5, -7, 9 } },
        Conversion { "NegativeMeanTruncatesTowardZero", { -1, -2 }, 2, 16000, 16000, { -1 } },
        Conversion { "FullScaleNegativeStays", { -32768, -32768, -32768, -32768 }, 2, 16000, 16000, { -32768, -32768 } },
        Conversion { "FullScaleNegativeResampled", { -32768, -32768, -32768, -32768 }, 2, 16000, 24000, { -32768, -32768, -32768 } },
        Conversion { "FullScalePositiveResampled", { 32767, 32767, 32767 }, 1, 16000, 48000, std::vector<std::int16_t>(9, 32767) },
        Conversion { "DownsampleTakesEveryThirdMean", { 10, 20, 30, 40, 50, 60, 70, 80, 90 }, 1, 48000, 16000, { 10, 40, 70 } },
        Conversion { "InputRateZeroGivesNothing", { 1, 2, 3 }, 1, 0, 16000, {} },
        Conversion { "OutputRateZeroGivesNothing", { 1, 2, 3 }, 1, 16000, 0, {} },
        Conversion { "BothRatesZeroGivesNothing", { 1, 2, 3 }, 1, 0, 0, {} }),
    [](auto const& p) { return std::string(p.param.name); });

struct Length {
    std::size_t samples;
    std::uint16_t channels;
    std::uint32_t input_rate;
    std::uint32_t output_rate;
    std::size_t expected;
};

void PrintTo(Length const& value, std::ostream* out)
{
    *out << value.samples << " samples of " << value.channels << " channels, " << value.input_rate << " to " << value.output_rate << " Hz";
}

class ResampledLength : public testing::TestWithParam<Length> {};

TEST_P(ResampledLength, IsFlooredFromFrames)
{
    Length const& l = GetParam();
    std::vector<std::int16_t> input(l.samples, 1000);
    // Every sample is 1000, so only the count matters, not the values.
    EXPECT_EQ(downmix_resample(input, l.channels, l.input_rate, l.output_rate).size(), l.expected);
}

INSTANTIATE_TEST_SUITE_P(WorkedResults, ResampledLength,
    testing::Values(
        Length { 960, 2, 48000, 16000, 160 },
        Length { 960, 2, 48000, 24000, 240 },
        Length { 440, 1, 44100, 16000, 159 },
        Length { 1, 2, 48000, 24000, 0 },
        Length { 5, 2, 16000, 16000, 3 }));

TEST(DownmixResample, NeverLeavesSampleRange)
{
    // Alternating extremes across channels and rates stress the interpolation.
    std::vector<std::int16_t> input;
    // 3000 samples that alternate between +32767 and −32768.
    for (int i = 0; i < 3000; ++i)
        input.push_back(i % 2 ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int16_t>::max());
    // Rates below, between and above 44.1 kHz and one to three channels give different frame means
    // and interpolation points.
    for (std::uint32_t out_rate : { 8000u, 16000u, 22050u, 24000u, 44100u, 96000u })
        for (std::uint16_t channels : { std::uint16_t(1), std::uint16_t(2), std::uint16_t(3) })
            for (std::int16_t s : downmix_resample(input, channels, 44100, out_rate))
                ASSERT_TRUE(s >= -32768 && s <= 32767);
}

struct F32Case {
    float input;
    std::int16_t expected;
};

void PrintTo(F32Case const& value, std::ostream* out)
{
    *out << value.input;
}

class F32Conversion : public testing::TestWithParam<F32Case> {};

TEST_P(F32Conversion, ClampsScalesAndTruncates)
{
    EXPECT_EQ(sample_from_f32(GetParam().input), GetParam().expected);
}

// Expected: input clamped to [−1, 1], scaled by 32767 and truncated. 0.5 gives 16383.5, which
// truncates to 16383. −7 clamps to −32767, never −32768. NaN gives 0, and infinity clamps to
// 32767.
INSTANTIATE_TEST_SUITE_P(Table, F32Conversion,
    testing::Values(
        F32Case { 1.5f, 32767 }, F32Case { -1.0f, -32767 }, F32Case { -7.0f, -32767 }, F32Case { 0.0f, 0 },
        F32Case { 0.5f, 16383 }, F32Case { -0.5f, -16383 }, F32Case { 1.0f, 32767 },
        F32Case { std::numeric_limits<float>::quiet_NaN(), 0 }, F32Case { std::numeric_limits<float>::infinity(), 32767 }));

TEST(CaptureConversion, BlocksOfEachSampleType)
{
    std::vector<std::int16_t> out;
    std::vector<float> const f32 { 1.5f, -1.0f, 0.0f };
    // The f32 block follows the same rule as sample_from_f32 and appends to out.
    append_f32_samples(out, f32);
    EXPECT_EQ(out, (std::vector<std::int16_t> { 32767, -32767, 0 }));

    out.clear();
    std::vector<std::uint16_t> const u16 { 0, 32768, 65535 };
    // Unsigned samples are shifted down by 32768: 0 gives −32768, 32768 gives 0 and 65535 gives
    // 32767.
    append_u16_samples(out, u16);
    EXPECT_EQ(out, (std::vector<std::int16_t> { -32768, 0, 32767 }));
}

TEST(Pcm16Bytes, LittleEndian)
{
    std::vector<std::int16_t> const samples { -2, 0x1234, -32768 };
    // −2 is 0xFFFE and −32768 is 0x8000, each written low byte first.
    EXPECT_EQ(pcm16_le_bytes(samples), (std::vector<std::uint8_t> { 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80 }));
}

}
