// The loopback of the headless desktop's null speaker through the PulseAudio
// server of scripts/desktop-env: what plays on the default output arrives in
// the track at 16 kHz, at its time.
#include "platform/linux/pulse_loopback.h"
#include "system_audio/system_audio_capture.h"

#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <thread>

namespace tovrelin::system_audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

void put_le(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 440 Hz tone at half scale, 48 kHz stereo 16-bit.
std::filesystem::path write_tone(double seconds)
{
    auto const path = std::filesystem::temp_directory_path() / ("tovrelin-tone-" + std::to_string(::getpid()) + ".wav");
    std::ofstream out(path, std::ios::binary);
    auto const frames = static_cast<std::uint32_t>(seconds * 48000);
    std::uint32_t const data = frames * 4;
    out.write("RIFF", 4);
    put_le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 2, 2);
    put_le(out, 48000, 4);
    put_le(out, 48000 * 4, 4);
    put_le(out, 4, 2);
    put_le(out, 16, 2);
    out.write("data", 4);
    put_le(out, data, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        auto const value = static_cast<std::int16_t>(16383.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 48000.0));
        put_le(out, static_cast<std::uint16_t>(value), 2);
        put_le(out, static_cast<std::uint16_t>(value), 2);
    }
    return path;
}

std::size_t size_of(SharedCaptureBuffer& buffer)
{
    return buffer.with_locked([](auto& samples) { return samples.size(); }).value_or(0);
}

// Waits (polling the buffer) until it holds `samples`.
bool wait_for_samples(SharedCaptureBuffer& buffer, std::size_t samples)
{
    auto const deadline = Clock::now() + 20s;
    while (size_of(buffer) < samples) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LoopbackDesktop, AToneOnTheSpeakerArrivesAt16kHzAtItsTime)
{
    ASSERT_FALSE(env("TOVRELIN_SPEAKER_SINK").empty()) << "run inside scripts/desktop-env";
    auto const tone = write_tone(1.0);
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    test::RecordingApp app;
    auto const start = Clock::now();
    auto capture = start_system_audio_capture(SystemAudioRequest { platform::make_pulse_loopback_backend(), buffer, start, &app, {} });
    ASSERT_TRUE(capture) << capture.error().debug();

    // The monitor starts delivering some time after the stream opens; the
    // track keeps time meanwhile.
    ASSERT_TRUE(wait_for_samples(*buffer, 3 * 16000));
    double const played_at = std::chrono::duration<double>(Clock::now() - start).count();
    std::string const command = "paplay --device=" + env("TOVRELIN_SPEAKER_SINK") + " " + tone.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(wait_for_samples(*buffer, static_cast<std::size_t>((played_at + 2.5) * 16000)));
    EXPECT_EQ((*capture)->stop(), std::nullopt);
    std::filesystem::remove(tone);

    std::vector<std::int16_t> const samples = buffer->with_locked([](auto& s) { return s; }).value();
    // The tone's onset is where 20 ms of sound hold its level, so that a lone
    // click from elsewhere on the desktop's shared speaker is not taken for it.
    std::size_t const window = 320;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; !found && i + window <= samples.size(); ++i) {
        if (std::abs(samples[i]) <= 2000)
            continue;
        double level = 0;
        for (std::size_t j = i; j < i + window; ++j)
            level += std::abs(static_cast<double>(samples[j]));
        if (level / window > 5000.0)
            found = i;
    }
    ASSERT_TRUE(found) << "the tone never arrived";
    std::size_t const onset_index = *found;
    double const onset_seconds = static_cast<double>(onset_index) / 16000.0;
    EXPECT_NEAR(onset_seconds, played_at, 0.5);

    // The middle of the tone: a 440 Hz sine at half scale.
    ASSERT_GE(samples.size(), onset_index + 14400);
    double sum = 0;
    for (std::size_t i = onset_index + 1600; i < onset_index + 14400; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    double const rms = std::sqrt(sum / 12800.0);
    EXPECT_NEAR(rms, 16383.0 / std::numbers::sqrt2, 1200.0);
    EXPECT_EQ(app.count(), 0u);
}

TEST(LoopbackDesktop, RecordsTheMonitorInAFormatTheCaptureReads)
{
    // Each format a monitor can have, as the loopback asks for it.
    struct Case {
        pa_sample_format_t monitor;
        pa_sample_format_t recorded;
        std::uint16_t tag;
        std::uint16_t bits;
    };
    for (Case const c : { Case { PA_SAMPLE_S16LE, PA_SAMPLE_S16LE, 1, 16 }, Case { PA_SAMPLE_S24LE, PA_SAMPLE_S24LE, 1, 24 }, Case { PA_SAMPLE_S24_32LE, PA_SAMPLE_S32LE, 1, 32 },
             Case { PA_SAMPLE_S32LE, PA_SAMPLE_S32LE, 1, 32 }, Case { PA_SAMPLE_FLOAT32LE, PA_SAMPLE_FLOAT32LE, 3, 32 }, Case { PA_SAMPLE_U8, PA_SAMPLE_FLOAT32LE, 3, 32 },
             Case { PA_SAMPLE_ULAW, PA_SAMPLE_FLOAT32LE, 3, 32 }, Case { PA_SAMPLE_S16BE, PA_SAMPLE_FLOAT32LE, 3, 32 } }) {
        pa_sample_spec const monitor { c.monitor, 44100, 2 };
        auto const format = platform::pulse::loopback_record_format(monitor);
        EXPECT_EQ(format.record_format, c.recorded) << pa_sample_format_to_string(c.monitor);
        EXPECT_EQ(format.described.tag, c.tag);
        EXPECT_EQ(format.described.bits_per_sample, c.bits);
        EXPECT_EQ(format.described.sample_rate_hz, 44100u);
        EXPECT_EQ(format.described.channels, 2u);
    }
}

}
}
