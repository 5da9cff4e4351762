// Throughput of the audio core on long recordings. Each benchmark reports the
// audio seconds it processes per second of CPU as "x_realtime".
#include "audio/audio_format.h"
#include "audio/speech_meter.h"
#include "audio/wav.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tovrelin::audio;

namespace {

// A tone with a slow amplitude envelope, so the meter opens and closes speech.
std::vector<std::int16_t> synthetic_audio(std::uint32_t rate_hz, std::uint16_t channels, double seconds)
{
    // Frames are floored from rate times seconds: 48000 × 60.0 gives 2,880,000 frames, and stereo
    // doubles the sample count to 5,760,000.
    auto const frames = static_cast<std::size_t>(rate_hz * seconds);
    std::vector<std::int16_t> samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        double const t = static_cast<double>(i) / rate_hz;
        // The envelope repeats every 3 seconds: 1.5 s at amplitude 8000 and then 1.5 s at
        // amplitude 20.
        double const envelope = std::fmod(t, 3.0) < 1.5 ? 8000.0 : 20.0;
        // A 220 Hz sine scaled by the envelope; its magnitude never exceeds 8000, so the
        // truncating cast stays inside int16, and every channel of a frame gets the same value.
        auto const value = static_cast<std::int16_t>(envelope * std::sin(2.0 * M_PI * 220.0 * t));
        for (std::uint16_t c = 0; c < channels; ++c)
            samples[i * channels + c] = value;
    }
    return samples;
}

void report_realtime(benchmark::State& state, double audio_seconds)
{
    // An iteration-invariant rate multiplies the value by the iteration count and divides by the
    // measured time, so one iteration's audio seconds become a speed relative to real time.
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DownmixResample(benchmark::State& state)
{
    auto const output_rate = static_cast<std::uint32_t>(state.range(0));
    // The input is built once, outside the timed loop, so only the conversion itself is measured.
    auto const input = synthetic_audio(48000, 2, 60.0);
    for (auto _ : state) {
        auto out = downmix_resample(input, 2, 48000, output_rate);
        // DoNotOptimize keeps the converted buffer from being discarded as unused.
        benchmark::DoNotOptimize(out.data());
    }
    report_realtime(state, 60.0);
}
BENCHMARK(BM_DownmixResample)->Arg(16000)->Arg(24000)->Unit(benchmark::kMillisecond);

// One capture callback's block (10 ms of 48 kHz stereo) into the meter.
void BM_MeterPerBlock(benchmark::State& state)
{
    auto const block_frames = static_cast<std::size_t>(state.range(0));
    auto const audio = synthetic_audio(48000, 2, 10.0);
    SpeechMeter meter;
    meter.set_format(48000, 2);
    std::size_t offset = 0;
    std::size_t const block = block_frames * 2;
    for (auto _ : state) {
        // The offset wraps to the start before a block would run past the 10 s buffer. With
        // 480-frame blocks (960 samples), 960,000 samples last exactly 1000 blocks.
        if (offset + block > audio.size())
            offset = 0;
        meter.feed(std::span<std::int16_t const>(audio.data() + offset, block));
        offset += block;
    }
    // Each iteration feeds one block, so 480 frames count as 0.01 audio seconds per iteration.
    report_realtime(state, static_cast<double>(block_frames) / 48000.0);
}
// 480 and 960 frames are 10 ms and 20 ms at 48 kHz.
BENCHMARK(BM_MeterPerBlock)->Arg(480)->Arg(960)->Unit(benchmark::kMicrosecond);

void BM_GateTenMinutes(benchmark::State& state)
{
    // Ten minutes of 16 kHz mono is 9,600,000 samples.
    auto const input = synthetic_audio(16000, 1, 600.0);
    for (auto _ : state) {
        auto out = gate_speech(input);
        benchmark::DoNotOptimize(out.data());
    }
    report_realtime(state, 600.0);
}
BENCHMARK(BM_GateTenMinutes)->Unit(benchmark::kMillisecond);

void BM_WavTenMinutes(benchmark::State& state)
{
    auto const input = synthetic_audio(16000, 1, 600.0);
    for (auto _ : state) {
        auto out = encode_wav_pcm16(input);
        benchmark::DoNotOptimize(out->data());
    }
    report_realtime(state, 600.0);
}
BENCHMARK(BM_WavTenMinutes)->Unit(benchmark::kMillisecond);

}

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
