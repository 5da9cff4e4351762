#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovrelin::audio_decode::fixtures {

// A private folder for one test program's files, removed at exit.
inline std::filesystem::path scratch_folder()
{
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrelin-decode-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    // Registered once the name exists, so it runs before the name is gone.
    static bool const removed_at_exit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)removed_at_exit;
    return folder;
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A 16-bit PCM WAV header and samples; the rate field is whatever it is told.
inline std::vector<std::uint8_t> pcm16_wav(std::vector<std::int16_t> const& interleaved, std::uint16_t channels, std::uint32_t rate_hz)
{
    std::vector<std::uint8_t> out;
    auto data_bytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    put_u32(out, 36 + data_bytes);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, channels);
    put_u32(out, rate_hz);
    put_u32(out, rate_hz * channels * 2);
    put_u16(out, static_cast<std::uint16_t>(channels * 2));
    put_u16(out, 16);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    put_u32(out, data_bytes);
    for (auto s : interleaved)
        put_u16(out, static_cast<std::uint16_t>(s));
    return out;
}

inline void write_bytes(std::filesystem::path const& path, std::vector<std::uint8_t> const& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Stereo: silence, then a 440 Hz tone at half scale from `tone_from_s` to
// `tone_to_s`, then silence; the same in both channels.
inline std::vector<std::int16_t> tone_between(double seconds, double tone_from_s, double tone_to_s, std::uint32_t rate_hz, std::uint16_t channels = 2)
{
    auto frames = static_cast<std::size_t>(seconds * rate_hz);
    std::vector<std::int16_t> samples;
    samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate_hz;
        double v = (t >= tone_from_s && t < tone_to_s) ? 0.5 * std::sin(2.0 * M_PI * 440.0 * t) : 0.0;
        for (std::uint16_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::int16_t>(v * 32767.0));
    }
    return samples;
}

// Runs the ffmpeg program quietly; true when it succeeded.
inline bool ffmpeg(std::string const& arguments)
{
    std::string command = std::string(TOVRELIN_FFMPEG) + " -nostdin -v error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

inline std::string quoted(std::filesystem::path const& path)
{
    return "'" + path.string() + "'";
}

}
