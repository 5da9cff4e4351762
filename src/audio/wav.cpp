/*
 * Builds the 44-byte RIFF/WAVE header for 16-bit mono 16 kHz PCM and encodes a sample buffer after
 * it. Both go through the header builder, so a count too large for the 32-bit size fields fails
 * before any byte is written.
 */
#include "audio/wav.h"

#include <cstring>

namespace tovrelin::audio {

namespace {

void put_u32(std::uint8_t* at, std::uint32_t value)
{
    // Least significant byte first, as RIFF stores every integer field.
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

void put_u16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}

Result<std::array<std::uint8_t, wav_header_size>> wav_header_pcm16(std::uint64_t sample_count)
{
    // This bound keeps both sample_count * 2 and 36 + data_size within 32 bits, so the narrowing
    // casts below never wrap.
    if (sample_count > wav_max_samples)
        return app_error_with_detail("wavRecordingTooLong", "L’enregistrement est trop long pour un fichier WAV.", std::to_string(sample_count) + " samples");

    // Two bytes per sample. For example, 16000 samples (one second) gives 32000 here, and 32036 in
    // the RIFF size field.
    auto const data_size = static_cast<std::uint32_t>(sample_count * 2);
    std::array<std::uint8_t, wav_header_size> header {};
    std::uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts the bytes after its own 8-byte chunk header, which is 44 - 8 = 36 plus
    // the data.
    put_u32(h + 4, 36 + data_size);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);
    put_u16(h + 22, 1);
    put_u32(h + 24, 16000);
    // The byte rate is 16000 samples/s × 1 channel × 2 bytes. The block align two lines down is
    // the 2 bytes of one mono frame.
    put_u32(h + 28, 32000);
    put_u16(h + 32, 2);
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_size);
    return header;
}

Result<std::vector<std::uint8_t>> encode_wav_pcm16(std::span<std::int16_t const> samples)
{
    auto header = wav_header_pcm16(samples.size());
    if (!header)
        return std::move(header).error();

    // Sized up front, so the loop writes exactly 2 bytes per sample through `out` and never grows
    // the vector.
    std::vector<std::uint8_t> bytes(wav_header_size + 2 * samples.size());
    std::memcpy(bytes.data(), header->data(), wav_header_size);
    std::uint8_t* out = bytes.data() + wav_header_size;
    for (std::int16_t sample : samples) {
        // The unsigned cast keeps the two's-complement bits. For example, -2 becomes 0xFFFE and is
        // written as FE then FF.
        auto const u = static_cast<std::uint16_t>(sample);
        *out++ = static_cast<std::uint8_t>(u & 0xFF);
        *out++ = static_cast<std::uint8_t>(u >> 8);
    }
    return bytes;
}

}
