#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovrelin::file_transcription {

// A half-open range of sample indexes: a silence, or a chunk.
struct SampleRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(SampleRange const&) const = default;
};

// The longest piece handed to the engine at once.
inline constexpr double longest_chunk_seconds = 840.0;

// The stretches of at least 0.3 s that the speech rule judges not speech
// (hang-over frames count as speech), in order; one that reaches the end of
// the recording ends there. Judges the raw 16-bit values frame by frame.
std::vector<SampleRange> detect_silence_gaps(std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz, std::uint64_t frame_length);

// Chunks of at most `longest_seconds` covering [0, total) exactly, each cut at
// the middle of the last silence whose middle lies in its window, or hard at
// the window's end when none does.
std::vector<SampleRange> split_at_silences(std::uint64_t total, std::uint32_t sample_rate_hz, std::span<SampleRange const> gaps, double longest_seconds);

// The chunk texts trimmed, blanks dropped, joined by single spaces.
std::string join_transcript_texts(std::span<std::string const> texts);

}
