/*
 * Reads the monitor's interleaved little-endian samples as floats, averages each frame's channels
 * into one mono value, and resamples that mono signal to 16 kHz by linear interpolation.
 * check_mix_format decides the sample kind before a converter is built. The converter keeps its
 * read position and the last mono value between calls, so each packet continues exactly where the
 * previous one stopped.
 */
#include "system_audio/loopback_conversion.h"

#include "audio/audio_format.h"
#include "system_audio/system_audio_errors.h"

#include <bit>
#include <string>

namespace tovrelin::system_audio {

namespace {

// Positions are counted in 1/16,000 of a device frame, so one device frame is 16,000 units.
constexpr std::int64_t units_per_frame = 16000;

float read_sample(std::uint8_t const* p, SampleKind kind)
{
    switch (kind) {
    case SampleKind::I16: {
        auto const value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        // The scale maps the full signed range onto [-1, 1): -32,768 gives -1.0.
        return static_cast<float>(value) * 0x1p-15F;
    }
    case SampleKind::I24: {
        std::uint32_t raw = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        // Sign-extends the 24-bit value: 0x800000 becomes -8,388,608, which scales to -1.0.
        if (raw & 0x800000U)
            raw |= 0xFF000000U;
        return static_cast<float>(static_cast<std::int32_t>(raw)) * 0x1p-23F;
    }
    case SampleKind::I32: {
        std::uint32_t const raw = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        // A 24-bit value in the high bits of a 32-bit container scales the same way here.
        return static_cast<float>(static_cast<std::int32_t>(raw)) * 0x1p-31F;
    }
    case SampleKind::F32: {
        std::uint32_t const raw = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        return std::bit_cast<float>(raw);
    }
    }
    return 0.0F;
}

// floor(a / b) for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    // Truncating division rounds toward zero, and this corrects it for negatives: floor_div(-1,
    // 16000) gives 0, then -1.
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

}

Result<MixFormat> check_mix_format(DeviceFormat const& format)
{
    SampleKind kind;
    if (format.tag == format_tag_pcm && format.bits_per_sample == 16)
        kind = SampleKind::I16;
    else if (format.tag == format_tag_pcm && format.bits_per_sample == 24)
        kind = SampleKind::I24;
    else if (format.tag == format_tag_pcm && format.bits_per_sample == 32)
        kind = SampleKind::I32;
    else if (format.tag == format_tag_float && format.bits_per_sample == 32)
        kind = SampleKind::F32;
    else
        return errors::format_unsupported(format.tag, format.bits_per_sample);
    // Checked after the kind, so a format that is both unsupported and empty reports as
    // unsupported.
    if (format.channels == 0 || format.sample_rate_hz == 0)
        return errors::capture_failed("format de mixage vide");
    return MixFormat { format.channels, format.sample_rate_hz, kind };
}

std::size_t bytes_per_sample(SampleKind kind)
{
    switch (kind) {
    case SampleKind::I16: return 2;
    case SampleKind::I24: return 3;
    case SampleKind::I32:
    case SampleKind::F32: return 4;
    }
    return 4;
}

LoopbackConverter::LoopbackConverter(MixFormat format)
    : m_format(format)
    , m_channels(format.channels == 0 ? 1 : format.channels)
    , m_step(format.sample_rate_hz == 0 ? units_per_frame : static_cast<std::int64_t>(format.sample_rate_hz))
{
}

std::size_t LoopbackConverter::convert(std::span<std::uint8_t const> bytes, std::vector<std::int16_t>& out)
{
    std::size_t const width = bytes_per_sample(m_format.kind);
    // Example: 1,001 bytes of stereo F32 give 1,001 / 4 / 2 = 125 frames; the trailing byte is
    // never read.
    std::size_t const frames = bytes.size() / width / m_channels;
    m_mono.resize(frames);
    std::uint8_t const* p = bytes.data();
    float const divisor = static_cast<float>(m_channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0.0F;
        for (std::uint32_t channel = 0; channel < m_channels; ++channel, p += width)
            sum += read_sample(p, m_format.kind);
        m_mono[frame] = sum / divisor;
    }
    return resample(m_mono, out);
}

std::size_t LoopbackConverter::convert_silence(std::size_t frames, std::vector<std::int16_t>& out)
{
    m_mono.assign(frames, 0.0F);
    return resample(m_mono, out);
}

std::size_t LoopbackConverter::resample(std::vector<float> const& mono, std::vector<std::int16_t>& out)
{
    auto const m = static_cast<std::int64_t>(mono.size());
    if (m == 0)
        return 0;
    std::size_t const before = out.size();
    // Only positions strictly below the last frame have a right neighbour inside this packet; the
    // last frame is left for the next call.
    std::int64_t const limit = (m - 1) * units_per_frame;
    // Reserves the exact count of positions that the loop will visit, from m_position up to limit
    // in steps of m_step.
    out.reserve(before + static_cast<std::size_t>((limit - m_position) / m_step + 1));
    while (m_position < limit) {
        std::int64_t const k = floor_div(m_position, units_per_frame);
        // A negative k means the position lies between the previous packet's last frame and this
        // packet's first, so m_last supplies the left side.
        float const left = k < 0 ? m_last : mono[static_cast<std::size_t>(k)];
        float const right = mono[static_cast<std::size_t>(k + 1)];
        // Example at 48 kHz: the step is 48,000 units, so positions 0, 48,000 and 96,000 read
        // frames 0, 3 and 6 with frac 0.
        double const frac = static_cast<double>(m_position - k * units_per_frame) / static_cast<double>(units_per_frame);
        auto const value = static_cast<float>((1.0 - frac) * left + frac * right);
        out.push_back(audio::sample_from_f32(value));
        m_position += m_step;
    }
    // Rebases the position onto the next packet. With 10 frames at 48 kHz the loop stops at
    // 144,000, which becomes -16,000, so the next packet starts on the frame just kept in m_last.
    m_position -= m * units_per_frame;
    m_last = mono.back();
    return out.size() - before;
}

}
