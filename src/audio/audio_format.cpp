/*
 * Converts captured audio to the internal signed 16-bit mono form. Unsigned and float samples are
 * mapped to signed 16-bit, interleaved frames are averaged to mono and linearly resampled, and
 * samples are written out little-endian. No function keeps state between calls.
 */
#include "audio/audio_format.h"

#include <algorithm>
#include <cmath>

namespace tovrelin::audio {

namespace {

std::int16_t from_level(float x)
{
    // Inputs come from 16-bit samples, so NaN cannot occur; clamping first
    // keeps the conversion defined for any value.
    float const clamped = std::clamp(x, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(clamped);
}

}

std::vector<std::int16_t> downmix_resample(std::span<std::int16_t const> samples, std::uint16_t channels, std::uint32_t input_rate_hz, std::uint32_t output_rate_hz)
{
    std::vector<std::int16_t> out;
    if (samples.empty() || input_rate_hz == 0 || output_rate_hz == 0)
        return out;

    // frame_count rounds up, so a trailing partial frame still counts: 5 stereo samples give 3
    // frames, the last being its one sample.
    std::size_t const c = channels == 0 ? 1 : channels;
    std::size_t const frame_count = (samples.size() + c - 1) / c;

    // Mono at the same rate needs no averaging and is copied unchanged.
    if (c == 1 && input_rate_hz == output_rate_hz)
        return std::vector<std::int16_t>(samples.begin(), samples.end());

    std::vector<float> means(frame_count);
    for (std::size_t k = 0; k < frame_count; ++k) {
        std::size_t const begin = k * c;
        std::size_t const end = std::min(begin + c, samples.size());
        float sum = 0.0f;
        for (std::size_t i = begin; i < end; ++i)
            sum += static_cast<float>(samples[i]);
        means[k] = sum / static_cast<float>(end - begin);
    }

    if (input_rate_hz == output_rate_hz) {
        out.resize(frame_count);
        for (std::size_t k = 0; k < frame_count; ++k)
            out[k] = from_level(means[k]);
        return out;
    }

    // The output length is frame_count × output/input, truncated: 2048 frames taken from 48 kHz to
    // 16 kHz give 682 samples. The count is widened to 64 bits before multiplying.
    std::uint64_t const output_count = static_cast<std::uint64_t>(frame_count) * output_rate_hz / input_rate_hz;
    out.resize(static_cast<std::size_t>(output_count));
    double const in_rate = static_cast<double>(input_rate_hz);
    double const out_rate = static_cast<double>(output_rate_hz);
    std::uint64_t const last = frame_count - 1;
    for (std::uint64_t j = 0; j < output_count; ++j) {
        // Output j sits at j × in/out input frames. From 48 kHz to 16 kHz, j = 1 gives pos 3.0 and
        // takes frame 3 exactly. From 44.1 kHz, j = 1 gives 2.75625, which blends 0.244 of frame 2
        // with 0.756 of frame 3. i1 is clamped to the last frame so the final position never reads
        // past the means.
        double const pos = (static_cast<double>(j) * in_rate) / out_rate;
        auto const i0 = static_cast<std::uint64_t>(std::floor(pos));
        std::uint64_t const i1 = std::min(i0 + 1, last);
        float const a = i0 < frame_count ? means[i0] : 0.0f;
        float const b = i1 < frame_count ? means[i1] : 0.0f;
        auto const t = static_cast<float>(pos - static_cast<double>(i0));
        float const value = b * t + (1.0f - t) * a;
        out[j] = from_level(value);
    }
    return out;
}

std::int16_t sample_from_f32(float x)
{
    if (std::isnan(x))
        return 0;
    float const clamped = std::clamp(x, -1.0f, 1.0f);
    // Scaling by 32767 maps -1.0 to -32767, not -32768, so the range is symmetric.
    return static_cast<std::int16_t>(clamped * 32767.0f);
}

void append_u16_samples(std::vector<std::int16_t>& out, std::span<std::uint16_t const> samples)
{
    for (std::uint16_t x : samples)
        out.push_back(sample_from_u16(x));
}

void append_f32_samples(std::vector<std::int16_t>& out, std::span<float const> samples)
{
    for (float x : samples)
        out.push_back(sample_from_f32(x));
}

std::vector<std::uint8_t> pcm16_le_bytes(std::span<std::int16_t const> samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The unsigned cast keeps the two's-complement bits, so -2 becomes 0xFFFE and is written
        // as FE then FF.
        auto const u = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    return bytes;
}

}
