#include "file_transcription/silence_chunking.h"

#include "audio/speech_meter.h"
#include "text/white_space.h"

#include <cmath>
#include <limits>

namespace tovrelin::file_transcription {

namespace {

std::uint64_t saturating_count(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}

std::vector<SampleRange> detect_silence_gaps(std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz, std::uint64_t frame_length)
{
    std::vector<SampleRange> gaps;
    if (samples.empty() || sample_rate_hz == 0 || frame_length == 0)
        return gaps;
    std::uint64_t shortest_gap = saturating_count(static_cast<double>(sample_rate_hz) * 0.3);
    audio::SpeechRule rule;
    std::uint64_t run_start = 0;
    bool run_open = false;
    std::uint64_t count = samples.size();
    for (std::uint64_t start = 0; start < count; start += frame_length) {
        std::uint64_t length = std::min(frame_length, count - start);
        bool speech = rule.judge(audio::frame_rms(samples.subspan(start, length)));
        if (!speech) {
            run_open = true;
            continue;
        }
        if (run_open && start - run_start >= shortest_gap)
            gaps.push_back({ run_start, start });
        run_start = start + length;
        run_open = false;
    }
    if (run_open && count - run_start >= shortest_gap)
        gaps.push_back({ run_start, count });
    return gaps;
}

std::vector<SampleRange> split_at_silences(std::uint64_t total, std::uint32_t sample_rate_hz, std::span<SampleRange const> gaps, double longest_seconds)
{
    std::vector<SampleRange> chunks;
    if (total == 0 || sample_rate_hz == 0 || !(longest_seconds > 0.0))
        return chunks;
    std::uint64_t window = std::max<std::uint64_t>(saturating_count(longest_seconds * sample_rate_hz), 1);
    std::uint64_t position = 0;
    while (position < total) {
        if (total - position <= window) {
            chunks.push_back({ position, total });
            break;
        }
        std::uint64_t limit = position + window;
        std::uint64_t cut = limit;
        bool found = false;
        for (auto const& gap : gaps) {
            std::uint64_t middle = gap.start + (gap.end >= gap.start ? (gap.end - gap.start) / 2 : 0);
            if (position < middle && middle <= limit) {
                if (!found || middle > cut)
                    cut = middle;
                found = true;
            }
        }
        chunks.push_back({ position, cut });
        position = cut;
    }
    return chunks;
}

std::string join_transcript_texts(std::span<std::string const> texts)
{
    std::string joined;
    for (auto const& piece : texts) {
        std::string_view trimmed = text::trim_white_space(piece);
        if (trimmed.empty())
            continue;
        if (!joined.empty())
            joined.push_back(' ');
        joined.append(trimmed);
    }
    return joined;
}

}
