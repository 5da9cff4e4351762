#pragma once

#include "app/json.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tovrelin::audio {

// The frame rule that tells speech from background in 16 kHz mono audio.
inline constexpr std::size_t speech_frame_length = 2048; // 128 ms
inline constexpr double lowest_noise_floor = 12.0;
inline constexpr double speech_open_factor = 3.0;
inline constexpr double speech_hold_factor = 1.8;
inline constexpr std::uint64_t speech_hang_over_frames = 12;
inline constexpr std::uint64_t noise_floor_window_frames = 40;

// RMS of a frame over its own length, in double precision.
double frame_rms(std::span<std::int16_t const> frame);

// The rule's running state: an adaptive noise floor (the lowest frame RMS of
// each 40-frame window, never below 12), a higher level to open speech than
// to hold it, and a hang-over of 11 quiet frames that still count.
struct SpeechRule {
    double floor = lowest_noise_floor;
    std::uint64_t quiet_count = 0;
    double window_minimum = std::numeric_limits<double>::max();
    std::uint64_t window_count = 0;
    bool in_speech = false;

    // Judges one frame by the floor as it stood before it; true for a speech
    // frame (hang-over included).
    bool judge(double rms);
};

// Trims a finished 16 kHz recording to its speech frames; the last frame may
// be short. When no frame is speech the whole recording comes back, so a
// quiet recording still reaches the engine. Pure.
std::vector<std::int16_t> gate_speech(std::span<std::int16_t const> samples);

// Four numbers about the signal of a running capture, the payload of
// `dictation-signal`.
struct SignalSnapshot {
    double peak_normalized = 0.0;
    double speech_seconds = 0.0;
    std::optional<double> seconds_since_speech; // none before any speech
    double zero_seconds = 0.0;

    Json to_json() const;
    bool operator==(SignalSnapshot const&) const = default;
};

// The live meter of one capture. Fed by the capture callbacks on the audio
// thread, formatted by the capture thread before its stream starts and read
// by the signal thread; each holds the meter's lock only for one block or one
// snapshot. A holder that failed poisons it: feeds and formats then do
// nothing, while snapshots still read the stored values.
class SpeechMeter {
public:
    struct State {
        std::optional<std::uint64_t> samples_since_speech;
        std::vector<std::int16_t> pending; // 16 kHz samples short of a frame
        SpeechRule rule;
        std::uint64_t speech_samples = 0;
        std::uint64_t zero_run = 0;
        std::int32_t peak = 0;
        std::uint32_t sample_rate_hz = 16000;
        std::uint16_t channels = 1;
    };

    // A block of interleaved samples at the meter's rate and channel count.
    void feed(std::span<std::int16_t const> block);
    void feed_u16(std::span<std::uint16_t const> block);
    void feed_f32(std::span<float const> block);
    void set_format(std::uint32_t sample_rate_hz, std::uint16_t channels);

    SignalSnapshot snapshot() const;
    State state() const;
    bool is_poisoned() const;

private:
    template<typename F>
    void update(F&& change);

    mutable std::mutex m_mutex;
    bool m_poisoned = false;
    State m_state;
};

SignalSnapshot snapshot_of(SpeechMeter::State const& state);

}
