/*
 * Turns interleaved PCM bytes into mono floats, then floats into 16 kHz 16-bit samples.
 * resample_mono_to_16k does the whole input at once. StreamResampler does the same work piece by
 * piece and appends to a vector the caller owns. Both share ratio_of, output_length and the same
 * linear interpolation, so a streamed stretch matches the batch result. A stream must end with
 * finish, which emits the tail and resets the state for the next stretch.
 */
#include "audio_decode/sample_conversion.h"

#include <algorithm>
#include <cmath>

namespace tovrelin::audio_decode {

namespace {

constexpr std::uint32_t OutputRateHz = 16000;

// The caller has already limited the width to 8, 16, 24 or 32, so default handles 32. For 8-bit,
// byte 0 gives -1.0 and 255 gives 0.9921875. For 24-bit, bytes 00 00 80 sign-extend to -8388608,
// which gives -1.0.
float integer_sample(std::uint8_t const* bytes, std::uint32_t bits_per_sample)
{
    switch (bits_per_sample) {
    case 8:
        return static_cast<float>(static_cast<int>(bytes[0]) - 128) * 0.0078125f;
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)))) * (1.0f / 32768.0f);
    case 24: {
        std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) | (static_cast<std::uint32_t>(bytes[2]) << 16));
        if (value & 0x800000)
            value -= 0x1000000;
        return static_cast<float>(value) * (1.0f / 8388608.0f);
    }
    default: {
        std::uint32_t raw = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        return static_cast<float>(static_cast<std::int32_t>(raw)) * (1.0f / 2147483648.0f);
    }
    }
}

double ratio_of(std::uint32_t sample_rate_hz)
{
    // The rate is taken as at least 1 so that a rate of 0 cannot divide by zero. For example, 8000
    // Hz gives a ratio of 2.0.
    return static_cast<double>(OutputRateHz) / static_cast<double>(std::max<std::uint32_t>(sample_rate_hz, 1));
}

std::uint64_t output_length(std::uint64_t input_length, double ratio)
{
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(input_length) * ratio));
}

}

std::optional<std::vector<float>> pcm_bytes_to_mono(std::span<std::uint8_t const> bytes, std::uint32_t channels, std::uint32_t bits_per_sample)
{
    if (bits_per_sample != 8 && bits_per_sample != 16 && bits_per_sample != 24 && bits_per_sample != 32)
        return std::nullopt;
    channels = std::max<std::uint32_t>(channels, 1);
    std::size_t sample_bytes = bits_per_sample / 8;
    std::size_t frame_bytes = sample_bytes * channels;
    // Only whole frames count. For example, 10 bytes of 16-bit stereo (4-byte frames) give 2
    // samples.
    std::vector<float> mono(bytes.size() / frame_bytes);
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        std::uint8_t const* at = bytes.data() + frame * frame_bytes;
        float sum = 0.0f;
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            sum += integer_sample(at + channel * sample_bytes, bits_per_sample);
        mono[frame] = sum / static_cast<float>(channels);
    }
    return mono;
}

std::int16_t internal_sample_of(float value)
{
    if (std::isnan(value))
        return 0;
    float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::vector<std::int16_t> resample_mono_to_16k(std::span<float const> samples, std::uint32_t sample_rate_hz)
{
    std::vector<std::int16_t> output;
    if (sample_rate_hz == OutputRateHz) {
        output.reserve(samples.size());
        for (float value : samples)
            output.push_back(internal_sample_of(value));
        return output;
    }
    // Returning here also keeps `last` below from wrapping around to UINT64_MAX.
    if (samples.empty())
        return output;
    double ratio = ratio_of(sample_rate_hz);
    std::uint64_t length = output_length(samples.size(), ratio);
    std::uint64_t last = samples.size() - 1;
    output.resize(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        // Output i reads input at i / ratio. lo and hi are clamped to the last input, so the tail
        // repeats it. For example, at 8000 Hz, i = 3 gives position 1.5, which mixes inputs 1 and
        // 2 half and half.
        double position = static_cast<double>(i) / ratio;
        auto whole = static_cast<std::uint64_t>(std::floor(position));
        std::uint64_t lo = std::min(whole, last);
        std::uint64_t hi = std::min(whole + 1, last);
        auto t = static_cast<float>(position - static_cast<double>(whole));
        output[i] = internal_sample_of((1.0f - t) * samples[lo] + t * samples[hi]);
    }
    return output;
}

StreamResampler::StreamResampler(std::vector<std::int16_t>& output)
    : m_output(output)
{
}

void StreamResampler::push(std::span<float const> samples, std::uint32_t sample_rate_hz)
{
    if (samples.empty())
        return;
    // The first push always lands here because m_rate_hz starts at 0. finish on an empty stretch
    // only resets the state.
    if (sample_rate_hz != m_rate_hz) {
        finish();
        m_rate_hz = sample_rate_hz;
        m_ratio = ratio_of(sample_rate_hz);
    }
    // At 16 kHz the samples are passed through as they come, with no window.
    if (m_rate_hz == OutputRateHz) {
        for (float value : samples)
            m_output.push_back(internal_sample_of(value));
        m_received += samples.size();
        m_emitted += samples.size();
        return;
    }
    m_window.insert(m_window.end(), samples.begin(), samples.end());
    m_received += samples.size();
    emit_ready(false);
}

void StreamResampler::emit_ready(bool closing)
{
    if (m_received == 0)
        return;
    std::uint64_t last = m_received - 1;
    // While the stretch is open there is no length limit; the neighbour check below stops the loop
    // instead.
    std::uint64_t total = closing ? output_length(m_received, m_ratio) : UINT64_MAX;
    for (; m_emitted < total; ++m_emitted) {
        double position = static_cast<double>(m_emitted) / m_ratio;
        auto whole = static_cast<std::uint64_t>(std::floor(position));
        // Before the stretch closes, a sample is made only once both of its
        // neighbours have arrived, so it equals the one made from the whole.
        if (!closing && whole + 1 > last)
            break;
        std::uint64_t lo = std::min(whole, last);
        std::uint64_t hi = std::min(whole + 1, last);
        auto t = static_cast<float>(position - static_cast<double>(whole));
        m_output.push_back(internal_sample_of((1.0f - t) * m_window[lo - m_window_start] + t * m_window[hi - m_window_start]));
    }
    if (closing)
        return;
    // The next output's lo is the earliest input still needed. Keeping the window from there keeps
    // lo - m_window_start at zero or above.
    auto next_whole = static_cast<std::uint64_t>(std::floor(static_cast<double>(m_emitted) / m_ratio));
    std::uint64_t keep_from = std::min(next_whole, last);
    if (keep_from > m_window_start) {
        m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(keep_from - m_window_start));
        m_window_start = keep_from;
    }
}

void StreamResampler::finish()
{
    if (m_rate_hz != OutputRateHz && m_received > 0) {
        // Downsampling may have made a sample or two past the rounded length.
        std::uint64_t total = output_length(m_received, m_ratio);
        if (m_emitted > total) {
            m_output.resize(m_output.size() - static_cast<std::size_t>(m_emitted - total));
            m_emitted = total;
        }
        // Closing emits the rest up to the rounded length; past the end, hi falls back to the last
        // input.
        emit_ready(true);
    }
    // With the rate back at 0, the next push sets a fresh ratio whatever its rate.
    m_rate_hz = 0;
    m_received = 0;
    m_emitted = 0;
    m_window_start = 0;
    m_window.clear();
}

}
