#pragma once

#include "app/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovrelin::audio {

inline constexpr std::size_t wav_header_size = 44;
// The most samples whose sizes fit the header's 32-bit fields (about 37 h at
// 16 kHz): 36 + 2n must not exceed 2^32 - 1.
inline constexpr std::uint64_t wav_max_samples = 2'147'483'629;

// The 44-byte RIFF/WAVE header of a PCM 16-bit mono 16 kHz recording of
// `sample_count` samples. Refuses (wavRecordingTooLong) a count whose sizes
// the header cannot hold, rather than writing wrapped sizes.
Result<std::array<std::uint8_t, wav_header_size>> wav_header_pcm16(std::uint64_t sample_count);

// The whole recording in memory: the header, then each sample little-endian.
// Declares 16 kHz mono whatever it is given. Pure.
Result<std::vector<std::uint8_t>> encode_wav_pcm16(std::span<std::int16_t const> samples);

}
