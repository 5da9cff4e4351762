#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tovrelin::audio {

// The internal format: mono signed 16-bit samples at this rate.
inline constexpr std::uint32_t internal_rate_hz = 16000;
// The cloud feed's rate.
inline constexpr std::uint32_t cloud_rate_hz = 24000;

// Converts interleaved samples to mono at `output_rate_hz`: the mean of each
// frame (single precision), linear interpolation between frame means, then
// clamping and truncation toward zero. No filter and no state: each call
// stands alone, so a stream converted in pieces loses each piece's fraction.
// A channel count of 0 counts as 1; a rate of 0 gives an empty result.
// Pure; linear time; allocates only the frame means and the result.
std::vector<std::int16_t> downmix_resample(std::span<std::int16_t const> samples, std::uint16_t channels, std::uint32_t input_rate_hz, std::uint32_t output_rate_hz);

// Capture conversions to signed 16-bit.
// Unsigned 16-bit: x XOR 0x8000 (0 → -32768, 65535 → 32767).
constexpr std::int16_t sample_from_u16(std::uint16_t x)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(x ^ 0x8000u));
}
// Float: clamp to [-1, 1], times 32767 in single precision, truncated toward
// zero (-1.0 → -32767, 0.5 → 16383). NaN counts as silence.
std::int16_t sample_from_f32(float x);

// Appends `samples` converted with the rule above.
void append_u16_samples(std::vector<std::int16_t>& out, std::span<std::uint16_t const> samples);
void append_f32_samples(std::vector<std::int16_t>& out, std::span<float const> samples);

// Each sample as two bytes, low byte first.
std::vector<std::uint8_t> pcm16_le_bytes(std::span<std::int16_t const> samples);

}
