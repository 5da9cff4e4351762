#pragma once

#include "app/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The conversion of what the output's monitor delivers to the internal format
// (16 kHz mono, signed 16-bit), while it arrives. Pure.
namespace tovrelin::system_audio {

enum class SampleKind {
    F32 = 1, // 32-bit IEEE float
    I16,     // signed 16-bit PCM
    I24,     // signed 24-bit PCM packed in three bytes
    I32,     // signed 32-bit PCM (also a 32-bit container with 24 valid high bits)
};

// The format tags of a wave format description.
inline constexpr std::uint16_t format_tag_pcm = 1;
inline constexpr std::uint16_t format_tag_float = 3;

// What the device reports, before the check.
struct DeviceFormat {
    std::uint16_t tag = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint32_t channels = 0;
    std::uint32_t sample_rate_hz = 0;
};

struct MixFormat {
    std::uint32_t channels = 0;
    std::uint32_t sample_rate_hz = 0;
    SampleKind kind = SampleKind::F32;

    bool operator==(MixFormat const&) const = default;
};

// PCM 16, 24 or 32 bits and float 32 bits are accepted; anything else is
// systemAudioFormatUnsupported ("étiquette {tag}, {bits} bits"); an accepted
// kind with no channel or no rate is systemAudioCaptureFailed ("format de
// mixage vide").
Result<MixFormat> check_mix_format(DeviceFormat const& format);

std::size_t bytes_per_sample(SampleKind kind);

// Linear resampling with its state kept across the packets of one capture,
// so that packet boundaries leave no seam: converting a stream in any pieces
// gives exactly what one pass over it gives. The read position is kept as a
// whole number of 1/16,000 device frames, which keeps it exact.
class LoopbackConverter {
public:
    explicit LoopbackConverter(MixFormat format);

    // Converts one packet of interleaved little-endian samples and appends the
    // 16 kHz samples to `out`; a trailing partial sample or frame is dropped.
    // Answers how many were appended.
    std::size_t convert(std::span<std::uint8_t const> bytes, std::vector<std::int16_t>& out);
    // A packet of `frames` silent frames (a hole, a packet flagged silent).
    std::size_t convert_silence(std::size_t frames, std::vector<std::int16_t>& out);

    MixFormat const& format() const { return m_format; }

private:
    std::size_t resample(std::vector<float> const& mono, std::vector<std::int16_t>& out);

    MixFormat m_format;
    std::uint32_t m_channels;
    // Per output sample the position moves by the device rate in 1/16,000
    // frames; relative to the packet's first frame, -16,000 up to 0 between
    // packets.
    std::int64_t m_step;
    std::int64_t m_position = 0;
    float m_last = 0.0F;
    std::vector<float> m_mono;
};

}
