#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovrelin::audio_decode {

// Interleaved little-endian integer PCM to mono floats (full scale ±1.0): the
// mean of each frame's channels in single precision. 8-bit is unsigned, the
// other widths signed; a channel count of 0 counts as 1; bytes short of a
// whole frame are ignored. Nothing for a width other than 8, 16, 24 or 32.
std::optional<std::vector<float>> pcm_bytes_to_mono(std::span<std::uint8_t const> bytes, std::uint32_t channels, std::uint32_t bits_per_sample);

// One float as an internal sample: clamped to [-1, 1], times 32767, truncated
// toward zero (-1.0 gives -32767). NaN counts as silence.
std::int16_t internal_sample_of(float value);

// Mono floats at `sample_rate_hz` to 16 kHz 16-bit samples by linear
// interpolation; round(n × 16000 / rate) samples (halves away from zero). At
// 16 kHz the samples are only converted. A rate of 0 counts as 1. Pure.
std::vector<std::int16_t> resample_mono_to_16k(std::span<float const> samples, std::uint32_t sample_rate_hz);

// The same conversion fed piece by piece, so that a decoder keeps only the 16
// kHz output and never the source audio. Each stretch of one rate gives
// exactly what `resample_mono_to_16k` gives for the stretch whole; a new rate
// closes the stretch before it. Appends to the output it is given.
class StreamResampler {
public:
    explicit StreamResampler(std::vector<std::int16_t>& output);

    void push(std::span<float const> samples, std::uint32_t sample_rate_hz);
    // Closes the current stretch; the output is then complete.
    void finish();

private:
    void emit_ready(bool closing);

    std::vector<std::int16_t>& m_output;
    std::uint32_t m_rate_hz = 0;
    double m_ratio = 1.0;
    std::uint64_t m_received = 0;     // input samples of this stretch
    std::uint64_t m_emitted = 0;      // output samples of this stretch
    std::uint64_t m_window_start = 0; // input index of m_window[0]
    std::vector<float> m_window;      // the input still needed
};

}
