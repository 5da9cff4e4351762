/*
 * Checks the path from loopback packets to 16 kHz mono 16-bit samples. check_mix_format accepts
 * four sample kinds and reports a code and detail for any other format. LoopbackConverter then
 * averages the channels, resamples, clamps and truncates. It keeps its read position and the last
 * frame of each packet across calls, so output does not depend on where packets are split. The
 * byte helpers copy host-order values into packet bytes.
 */
#include "system_audio/loopback_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace tovrelin::system_audio {
namespace {

// Packet bytes in host byte order, four per float.
std::vector<std::uint8_t> bytes_of_floats(std::vector<float> const& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<std::uint8_t> bytes_of_i16(std::vector<std::int16_t> const& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// One row: a device format plus either the kind expected on success or the error code and detail
// expected on refusal.
struct FormatCase {
    char const* name;
    DeviceFormat format;
    std::optional<SampleKind> kind;
    char const* code;
    char const* detail;
};

// Lets GoogleTest print a case by its name.
void PrintTo(FormatCase const& c, std::ostream* out) { *out << c.name; }

class MixFormatCheck : public testing::TestWithParam<FormatCase> {};

TEST_P(MixFormatCheck, AcceptsTheFourKindsAndNamesWhatItRefuses)
{
    FormatCase const& c = GetParam();
    auto checked = check_mix_format(c.format);
    if (c.kind) {
        ASSERT_TRUE(checked) << checked.error().debug();
        EXPECT_EQ(checked->kind, *c.kind);
        EXPECT_EQ(checked->channels, c.format.channels);
        EXPECT_EQ(checked->sample_rate_hz, c.format.sample_rate_hz);
        return;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, c.code);
    EXPECT_EQ(checked.error().detail, std::optional<std::string>(c.detail));
}

// Each format is given as tag, bits per sample, channels, rate. A zero channel count or a zero
// rate fails as an empty capture format, not as an unsupported one.
INSTANTIATE_TEST_SUITE_P(Formats, MixFormatCheck,
    testing::Values(FormatCase { "pcm16", { 1, 16, 2, 48000 }, SampleKind::I16, "", "" }, FormatCase { "pcm24", { 1, 24, 2, 44100 }, SampleKind::I24, "", "" },
        FormatCase { "pcm32", { 1, 32, 6, 48000 }, SampleKind::I32, "", "" }, FormatCase { "float32", { 3, 32, 2, 48000 }, SampleKind::F32, "", "" },
        FormatCase { "pcm8", { 1, 8, 2, 48000 }, std::nullopt, "systemAudioFormatUnsupported", "étiquette 1, 8 bits" },
        FormatCase { "float64", { 3, 64, 2, 48000 }, std::nullopt, "systemAudioFormatUnsupported", "étiquette 3, 64 bits" },
        FormatCase { "alaw", { 6, 8, 1, 8000 }, std::nullopt, "systemAudioFormatUnsupported", "étiquette 6, 8 bits" },
        FormatCase { "no_channel", { 3, 32, 0, 48000 }, std::nullopt, "systemAudioCaptureFailed", "format de mixage vide" },
        FormatCase { "no_rate", { 1, 16, 2, 0 }, std::nullopt, "systemAudioCaptureFailed", "format de mixage vide" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(LoopbackConversion, ReadsPacked24BitSamplesWithTheirSign)
{
    // 16 kHz mono: one output per frame, no interpolation.
    LoopbackConverter converter({ 1, 16000, SampleKind::I24 });
    // +0x400000 (half scale), -0x400000, the most negative, then a partial
    // sample that must be dropped.
    std::vector<std::uint8_t> const bytes { 0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x11 };
    std::vector<std::int16_t> out;
    // The signed 24-bit values scale symmetrically: 0x400000 gives 32767 × 0.5 truncated to 16383,
    // and the most negative, -0x800000, gives -32767 rather than -32768.
    converter.convert(bytes, out);
    converter.convert(std::vector<std::uint8_t>(3, 0), out); // flushes the last frame
    // The last frame of a packet is read with the next one, as the left
    // side of its first interpolation.
    EXPECT_EQ(out, (std::vector<std::int16_t> { 16383, -16383, -32767, 16383 }));
}

// Frame f holds f/16 on the left and 0 on the right, so its average is f/32. At 48 kHz every third
// frame is read, and frame 3 gives 3/32 × 32767 truncated.
TEST(LoopbackConversion, AveragesTheChannelsAndTakesEveryThirdFrameAt48kHz)
{
    LoopbackConverter converter({ 2, 48000, SampleKind::F32 });
    std::vector<float> interleaved;
    for (int frame = 0; frame < 12; ++frame) {
        interleaved.push_back(static_cast<float>(frame) / 16.0F);
        interleaved.push_back(0.0F);
    }
    interleaved.push_back(0.5F); // a trailing incomplete frame
    std::vector<std::int16_t> out;
    converter.convert(bytes_of_floats(interleaved), out);
    // Read positions 0, 3, 6 and 9: the position stays below m - 1 = 11.
    std::vector<std::int16_t> const expected { 0, static_cast<std::int16_t>(3.0F / 32.0F * 32767.0F), static_cast<std::int16_t>(6.0F / 32.0F * 32767.0F), static_cast<std::int16_t>(9.0F / 32.0F * 32767.0F) };
    EXPECT_EQ(out, expected);
}

// 2.0 and -3.0 clamp to ±32767, and ±0.5 gives ±16383.5 truncated toward zero. The trailing 0.0 is
// held back as the last frame, so four samples come out.
TEST(LoopbackConversion, ClampsAndTruncates)
{
    LoopbackConverter converter({ 1, 16000, SampleKind::F32 });
    std::vector<std::int16_t> out;
    converter.convert(bytes_of_floats({ 2.0F, -3.0F, 0.5F, -0.5F, 0.0F }), out);
    EXPECT_EQ(out, (std::vector<std::int16_t> { 32767, -32767, 16383, -16383 }));
}

// One second of stereo at 44100 Hz, four bytes per frame, should give about 16000 samples.
TEST(LoopbackConversion, A44100HzStreamSplitAnywhereGivesWhatOnePassGives)
{
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 44100; ++i)
        for (int channel = 0; channel < 2; ++channel)
            tone.push_back(static_cast<std::int16_t>(12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 44100.0 + channel)));
    std::vector<std::uint8_t> const bytes = bytes_of_i16(tone);
    MixFormat const format { 2, 44100, SampleKind::I16 };

    LoopbackConverter whole(format);
    std::vector<std::int16_t> one_pass;
    whole.convert(bytes, one_pass);
    EXPECT_NEAR(static_cast<double>(one_pass.size()), 16000.0, 1.0);

    // The packet sizes include a single frame and sizes that are not multiples of the resampling
    // step. Identical output for all of them shows that the position and the held frame carry
    // across packets.
    for (std::size_t frames_per_packet : { 1u, 7u, 441u, 480u, 1031u }) {
        LoopbackConverter split(format);
        std::vector<std::int16_t> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += frames_per_packet * 4)
            split.convert(std::span(bytes).subspan(at, std::min(frames_per_packet * 4, bytes.size() - at)), pieces);
        EXPECT_EQ(pieces, one_pass) << frames_per_packet << " frames per packet";
    }
}

// Each 4800-frame silent packet at 48 kHz counts as 1600 samples, so two make 3200, all zero.
TEST(LoopbackConversion, ASilentPacketKeepsItsDuration)
{
    LoopbackConverter converter({ 2, 48000, SampleKind::I32 });
    std::vector<std::int16_t> out;
    converter.convert_silence(4800, out);
    converter.convert_silence(4800, out);
    EXPECT_EQ(out.size(), 3200u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
}

}
}
