/*
 * Detects speech in 16 kHz mono audio frame by frame: frame_rms feeds SpeechRule::judge, which
 * keeps an open/hold state and an adaptive noise floor. gate_speech applies a fresh rule to a
 * finished recording. SpeechMeter applies one persistent rule to a live stream: it converts each
 * block, buffers the remainder short of a frame, and adds up counts that snapshot_of turns into
 * seconds. Every change to the meter goes through update(), which holds the mutex and poisons the
 * meter if the change throws.
 */
#include "audio/speech_meter.h"

#include "audio/audio_format.h"

#include <algorithm>
#include <cmath>

namespace tovrelin::audio {

double frame_rms(std::span<std::int16_t const> frame)
{
    if (frame.empty())
        return 0.0;
    double sum = 0.0;
    for (std::int16_t s : frame) {
        double const x = static_cast<double>(s);
        sum += x * x;
    }
    return std::sqrt(sum / static_cast<double>(frame.size()));
}

bool SpeechRule::judge(double rms)
{
    // With the floor at its minimum of 12, speech opens at an RMS of 36 and, once open, holds down
    // to 21.6.
    double const f = std::max(floor, lowest_noise_floor);
    bool speech;
    if (in_speech) {
        if (rms >= speech_hold_factor * f) {
            speech = true;
            quiet_count = 0;
        } else {
            // Hang-over: the 1st to 11th quiet frames in a row still count as speech. The 12th
            // closes speech and is itself judged not speech.
            ++quiet_count;
            if (quiet_count < speech_hang_over_frames) {
                speech = true;
            } else {
                speech = false;
                in_speech = false;
                quiet_count = 0;
            }
        }
    } else if (rms >= speech_open_factor * f) {
        speech = true;
        in_speech = true;
        quiet_count = 0;
    } else {
        speech = false;
    }

    // The floor changes only after the frame has been judged, once every 40 frames (about 5.1 s).
    // It becomes the quietest frame RMS of that window.
    window_minimum = std::min(window_minimum, rms);
    ++window_count;
    if (window_count == noise_floor_window_frames) {
        floor = std::max(window_minimum, lowest_noise_floor);
        window_minimum = std::numeric_limits<double>::max();
        window_count = 0;
    }
    return speech;
}

std::vector<std::int16_t> gate_speech(std::span<std::int16_t const> samples)
{
    SpeechRule rule;
    std::vector<std::int16_t> out;
    out.reserve(samples.size());
    // The final chunk may be shorter than a frame and is judged by its own RMS.
    for (std::size_t begin = 0; begin < samples.size(); begin += speech_frame_length) {
        auto const chunk = samples.subspan(begin, std::min(speech_frame_length, samples.size() - begin));
        if (rule.judge(frame_rms(chunk)))
            out.insert(out.end(), chunk.begin(), chunk.end());
    }
    if (out.empty())
        return std::vector<std::int16_t>(samples.begin(), samples.end());
    return out;
}

Json SignalSnapshot::to_json() const
{
    Json object = Json::object();
    object["peakNormalized"] = peak_normalized;
    object["speechSeconds"] = speech_seconds;
    object["secondsSinceSpeech"] = seconds_since_speech ? Json(*seconds_since_speech) : Json(nullptr);
    object["zeroSeconds"] = zero_seconds;
    return object;
}

SignalSnapshot snapshot_of(SpeechMeter::State const& state)
{
    SignalSnapshot snapshot;
    // 0x1p-15 is 1/32768, so a peak of 16384 gives 0.5. A sample of -32768 gives a peak of 32768,
    // which maps to exactly 1.0, and the min caps the result there.
    snapshot.peak_normalized = std::min(static_cast<double>(state.peak) * 0x1p-15, 1.0);
    snapshot.speech_seconds = static_cast<double>(state.speech_samples) / 16000.0;
    if (state.samples_since_speech)
        snapshot.seconds_since_speech = static_cast<double>(*state.samples_since_speech) / 16000.0;
    snapshot.zero_seconds = static_cast<double>(state.zero_run) / 16000.0;
    return snapshot;
}

template<typename F>
void SpeechMeter::update(F&& change)
{
    std::lock_guard lock(m_mutex);
    if (m_poisoned)
        return;
    try {
        change(m_state);
    } catch (...) {
        m_poisoned = true;
        throw;
    }
}

void SpeechMeter::feed(std::span<std::int16_t const> block)
{
    update([block](State& s) {
        auto converted = downmix_resample(block, s.channels, s.sample_rate_hz, internal_rate_hz);
        s.pending.insert(s.pending.end(), converted.begin(), converted.end());

        std::size_t offset = 0;
        // Frames are cut from the front of pending. For example, 100 pending samples plus a
        // converted block of 4096 give two frames and leave 100 samples for the next feed.
        while (s.pending.size() - offset >= speech_frame_length) {
            std::span<std::int16_t const> const frame(s.pending.data() + offset, speech_frame_length);
            offset += speech_frame_length;

            std::int32_t p = 0;
            for (std::int16_t x : frame)
                p = std::max(p, std::abs(static_cast<std::int32_t>(x)));
            // zero_run counts frames whose every sample is exactly zero, in a row across feeds,
            // and resets on the first frame with any nonzero sample.
            s.zero_run = p == 0 ? s.zero_run + speech_frame_length : 0;

            // The peak rises only on frames judged speech, so background outside speech never
            // raises it. samples_since_speech stays empty until the first speech frame.
            if (s.rule.judge(frame_rms(frame))) {
                s.peak = std::max(s.peak, p);
                s.speech_samples += speech_frame_length;
                s.samples_since_speech = 0;
            } else if (s.samples_since_speech) {
                *s.samples_since_speech += speech_frame_length;
            }
        }
        // One erase after the loop drops every consumed frame at once and keeps the leftover at
        // the front.
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(offset));
    });
}

void SpeechMeter::feed_u16(std::span<std::uint16_t const> block)
{
    std::vector<std::int16_t> converted;
    converted.reserve(block.size());
    append_u16_samples(converted, block);
    feed(converted);
}

void SpeechMeter::feed_f32(std::span<float const> block)
{
    std::vector<std::int16_t> converted;
    converted.reserve(block.size());
    append_f32_samples(converted, block);
    feed(converted);
}

void SpeechMeter::set_format(std::uint32_t sample_rate_hz, std::uint16_t channels)
{
    // A format change affects later feeds only; samples already pending stay as they were
    // converted.
    update([&](State& s) {
        s.sample_rate_hz = sample_rate_hz;
        s.channels = channels;
    });
}

SignalSnapshot SpeechMeter::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return snapshot_of(m_state);
}

SpeechMeter::State SpeechMeter::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool SpeechMeter::is_poisoned() const
{
    std::lock_guard lock(m_mutex);
    return m_poisoned;
}

}
