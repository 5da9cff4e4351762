// Figures of meeting capture, run by hand (not part of ctest):
//   meeting_benchmark            a 60-minute two-track meeting simulated with
//                                fakes and an injected clock: the stop's time
//                                and peak memory, and the conversion's speed
//   meeting_benchmark --real 60  a real capture of the desktop's microphone and
//                                output for 60 s (inside scripts/desktop-env):
//                                CPU and wake-ups of both capture threads
#include "meeting_capture/meeting_lifecycle.h"
#include "microphone/microphone.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/pulse_loopback.h"
#include "system_audio/gap_filler.h"
#include "system_audio/loopback_conversion.h"
#include "system_audio/system_audio_capture.h"

#include "support/recording_app.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace tovrelin;
using namespace tovrelin::meeting_capture;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Returns the number after "key:" on the first line that starts with it. For /proc status files,
// stod skips the spaces and stops at the unit, so VmRSS is read in kB. If no line matches, it
// returns -1.
double status_value(std::string const& key, std::string const& file = "/proc/self/status")
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1));
    return -1;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Its samples are already in the buffer: the stop only joins.
class ReadyHandle final : public SourceHandle {
public:
    // Stopping never fails: the samples are already in the buffer.
    std::optional<AppError> stop() override { return std::nullopt; }
};

// The capture is simulated by hand, so the starter only returns an empty handle and a default
// microphone.
class NoSources final : public MeetingSourceStarter {
public:
    Result<std::unique_ptr<SourceHandle>> start_system_audio(std::shared_ptr<SharedCaptureBuffer>, Clock::time_point, AppHandle&) override { return std::unique_ptr<SourceHandle>(); }
    Result<StartedMicrophone> start_microphone(std::shared_ptr<SharedCaptureBuffer>) override { return StartedMicrophone {}; }
};

class QuickTranscriber final : public MeetingTranscriber {
public:
    Result<WhisperEnginePaths> resolve_engine() override { return WhisperEnginePaths {}; }
    // Answers at once with one local speaker and a single transcript sized to the first track's
    // sample count, or 0 when there are no tracks. The stop is therefore timed without any speech
    // recognition.
    Result<MeetingTranscription> transcribe_speaker_segments(WhisperEnginePaths const&, std::vector<TranscriptionTrack> const& tracks, CancellationFlag) override
    {
        MeetingTranscription out;
        out.speakers.push_back({ "local-user", std::nullopt, true });
        out.transcripts.push_back({ "bonjour", "local-user", 0, 0, tracks.empty() ? 0 : tracks[0].samples.size() });
        return out;
    }
};

class NoTooltip final : public TrayTooltip {
public:
    void set_tray_tooltip(std::string const&) override {}
};

int simulate(double minutes)
{
    // mkdtemp replaces the X characters in place, so the array afterwards holds the folder's path.
    char pattern[] = "/tmp/tovrelin-meeting-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    fs::path const root = pattern;
    NoSources sources;
    QuickTranscriber transcriber;
    NoTooltip tooltip;
    MeetingServices services { sources, transcriber, tooltip, MeetingPlaces { root / "data", meeting_temp_folder(root / "data") } };
    fs::create_directories(services.places.temp_dir);
    // The temporary meeting folder is restricted to the owner.
    fs::permissions(services.places.temp_dir, fs::perms::owner_all);
    std::string const id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    fs::path const temp = services.places.temp_dir / meeting_temp_file_name(id);
    // Creates the meeting's temporary file, 44 zero bytes long, before the stop reads it.
    std::ofstream(temp) << std::string(44, '\0');

    double const rss_before = status_value("VmRSS");
    // One track's length in 16 kHz samples. For the default 60 minutes: 60 × 60 × 16000 =
    // 57,600,000.
    auto const samples = static_cast<std::size_t>(minutes * 60 * 16000);

    // The capture, faster than real time: the output's 48 kHz stereo float
    // packets of 10 ms converted as they arrive, silence filled by the
    // injected clock; the microphone at 16 kHz in 20 ms blocks.
    auto system_buffer = std::make_shared<SharedCaptureBuffer>();
    auto microphone_buffer = std::make_shared<SharedCaptureBuffer>();
    system_audio::LoopbackConverter converter({ 2, 48000, system_audio::SampleKind::F32 });
    system_audio::GapFiller gaps;
    // One 10 ms output packet: 480 frames at 48 kHz, two channels interleaved.
    std::vector<float> packet(480 * 2);
    std::vector<std::uint8_t> bytes(packet.size() * 4);
    std::vector<std::int16_t> converted;
    auto const capture_start = Clock::now();
    // Each block stands for 10 ms, which is 160 samples at 16 kHz. For 60 minutes the loop runs
    // 360,000 blocks, and elapsed goes up by 10 ms per block.
    for (std::size_t block = 0; block * 160 < samples; ++block) {
        std::chrono::nanoseconds const elapsed(static_cast<std::int64_t>(block) * 10'000'000);
        converted.clear();
        if (block % 600 < 400) { // 4 s of sound, 2 s of nothing, as a loopback gives
            for (std::size_t i = 0; i < 480; ++i)
                packet[2 * i] = packet[2 * i + 1] = 0.3F * std::sin(static_cast<float>(block * 480 + i) * 0.05F);
            std::memcpy(bytes.data(), packet.data(), bytes.size());
            converter.convert(bytes, converted);
        }
        // The gap filler compares the samples delivered so far with the clock's elapsed time and
        // returns the zeros needed to catch up. During the silent 2 s, when nothing is converted,
        // the track keeps its length this way.
        converted.resize(converted.size() + gaps.after_delivery(converted.size(), elapsed).zeros, 0);
        system_buffer->with_locked([&](auto& s) {
            s.insert(s.end(), converted.begin(), converted.end());
            return true;
        });
        // The microphone delivers every other block, 320 samples at a time, which is 20 ms at 16
        // kHz.
        if (block % 2 == 0)
            microphone_buffer->with_locked([&](auto& s) {
                for (std::size_t i = 0; i < 320; ++i)
                    s.push_back(static_cast<std::int16_t>((block * 320 + i) % 2000) - 1000);
                return true;
            });
    }
    double const capture_seconds = seconds_since(capture_start);

    MeetingCaptureSlot meeting;
    auto list = std::make_unique<CaptureSources>();
    list->list.push_back(CaptureSource { std::make_unique<ReadyHandle>(), system_buffer, 16000, 1, true });
    list->list.push_back(CaptureSource { std::make_unique<ReadyHandle>(), microphone_buffer, 16000, 1, false });
    // After these resets, of the references shown here only the meeting's sources still hold the
    // buffers.
    system_buffer.reset();
    microphone_buffer.reset();
    meeting.sources = std::move(list);
    meeting.id = id;
    meeting.temp_path = temp;
    meeting.started_ms = 1;
    meeting.active = true;
    meeting.keep_audio = true;
    meeting.source = "microphoneAndSystemAudio";
    // Resident memory with both tracks in the buffers, before the stop starts.
    double const rss_captured = status_value("VmRSS");

    auto const stop_start = Clock::now();
    auto recording = finish_meeting_capture(std::move(meeting), services);
    double const stop_seconds = seconds_since(stop_start);
    // VmHWM is the process's peak resident memory so far, which covers the stop.
    double const peak = status_value("VmHWM");
    if (!recording) {
        std::fprintf(stderr, "stop failed: %s\n", recording.error().debug().c_str());
        return 1;
    }
    // Two tracks of 16-bit samples, in MiB. For 60 minutes: 2 × 57,600,000 × 2 / 1,048,576 ≈ 219.7
    // MiB, or about 109.9 MiB per track.
    double const tracks_mib = 2.0 * static_cast<double>(samples) * 2.0 / 1048576.0;
    std::printf("simulated meeting: %.0f min, two tracks of %.1f MiB each at 16 kHz\n", minutes, tracks_mib / 2);
    std::printf("  capture simulated in %.2f s\n", capture_seconds);
    std::printf("  stop (stop, pad, audibility, mix written, transcription fake, keep): %.2f s\n", stop_seconds);
    std::printf("  memory: %.1f MiB before, %.1f MiB with the tracks captured, peak %.1f MiB\n", rss_before / 1024.0, rss_captured / 1024.0, peak / 1024.0);
    // How much the peak grew above the starting memory, in multiples of both tracks' size. The
    // status figures are in kB, hence the division by 1024.
    std::printf("  peak above the start against the tracks' 16 kHz size: %.2f x\n", (peak - rss_before) / 1024.0 / tracks_mib);
    std::printf("  recording: %llu bytes\n", static_cast<unsigned long long>(recording->byte_count));
    fs::remove_all(root);
    return 0;
}

void conversion_speed()
{
    struct Case {
        char const* name;
        system_audio::MixFormat format;
    };
    for (Case const c : { Case { "48 kHz stereo float", { 2, 48000, system_audio::SampleKind::F32 } }, Case { "44.1 kHz stereo 16-bit", { 2, 44100, system_audio::SampleKind::I16 } },
             Case { "48 kHz 5.1 24-bit", { 6, 48000, system_audio::SampleKind::I24 } } }) {
        // Each packet holds 10 ms of audio: 480 frames at 48 kHz, 441 at 44.1 kHz.
        std::size_t const frames_per_packet = c.format.sample_rate_hz / 100;
        std::size_t const bytes_per_packet = frames_per_packet * c.format.channels * system_audio::bytes_per_sample(c.format.kind);
        std::vector<std::uint8_t> packet(bytes_per_packet);
        // A fixed byte pattern with values from 0 to 63, so the converter works on non-zero
        // samples.
        for (std::size_t i = 0; i < packet.size(); ++i)
            packet[i] = static_cast<std::uint8_t>((i * 37) & 0x3F);
        system_audio::LoopbackConverter converter(c.format);
        std::vector<std::int16_t> out;
        double const audio_seconds = 600.0;
        auto const start = Clock::now();
        // 60,000 packets of 10 ms make the 600 s of audio that the speed is measured against.
        for (int p = 0; p < 60000; ++p) {
            out.clear();
            converter.convert(packet, out);
        }
        double const took = seconds_since(start);
        std::printf("conversion, %s: %.0f x real time on one core (%.3f s for %.0f s)\n", c.name, audio_seconds / took, took, audio_seconds);
    }
}

struct ThreadTimes {
    double cpu_seconds = 0;
    long switches = 0;
};

std::map<std::string, ThreadTimes> thread_times()
{
    std::map<std::string, ThreadTimes> out;
    // The stat file gives CPU times in clock ticks; sysconf returns how many ticks make a second.
    long const ticks = ::sysconf(_SC_CLK_TCK);
    for (auto const& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        std::ifstream stat(task.path() / "stat");
        std::string all((std::istreambuf_iterator<char>(stat)), {});
        // The thread name in the stat file sits in parentheses and may contain spaces. Parsing
        // therefore starts two characters after the last closing parenthesis, at the state field,
        // which counts as field 3.
        std::istringstream fields(all.substr(all.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 14 and 15 are user and system time, in clock ticks.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        // Threads that share a name add up under one entry.
        ThreadTimes& times = out[name];
        times.cpu_seconds += static_cast<double>(utime + stime) / static_cast<double>(ticks);
        // Voluntary and involuntary context switches together are counted as wake-ups.
        times.switches += static_cast<long>(status_value("voluntary_ctxt_switches", (task.path() / "status").string()) + status_value("nonvoluntary_ctxt_switches", (task.path() / "status").string()));
    }
    return out;
}

int real_capture(int seconds)
{
    test::RecordingApp app;
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    // A real loopback capture of the desktop's output into buffer, started alongside the
    // microphone so that both capture threads run during the measurement.
    auto system = system_audio::start_system_audio_capture({ platform::make_pulse_loopback_backend(), buffer, Clock::now(), &app, {} });
    if (!system) {
        std::fprintf(stderr, "%s\n", system.error().debug().c_str());
        return 1;
    }
    Microphone microphone(platform::make_pulse_audio_backend());
    auto microphone_buffer = std::make_shared<SharedCaptureBuffer>();
    auto mic = microphone.start_internal_format_capture(microphone_buffer);
    if (!mic) {
        std::fprintf(stderr, "%s\n", mic.error().debug().c_str());
        return 1;
    }
    auto const before = thread_times();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto const after = thread_times();
    // For each thread name prefix, sums the threads whose names start with it. The CPU and switch
    // counts between the two snapshots are then divided by the measured seconds.
    for (char const* name : { "tovrelin-system", "tovrelin-audio", "tovrelin-pulse" }) {
        ThreadTimes total_before, total_after;
        for (auto const& [thread, times] : before)
            if (thread.rfind(name, 0) == 0) {
                total_before.cpu_seconds += times.cpu_seconds;
                total_before.switches += times.switches;
            }
        for (auto const& [thread, times] : after)
            if (thread.rfind(name, 0) == 0) {
                total_after.cpu_seconds += times.cpu_seconds;
                total_after.switches += times.switches;
            }
        std::printf("%-18s CPU %.3f %% of a core, %.1f wake-ups per second\n", name, 100.0 * (total_after.cpu_seconds - total_before.cpu_seconds) / seconds,
            static_cast<double>(total_after.switches - total_before.switches) / seconds);
    }
    // The number of system-audio samples captured. It reads 0 if the buffer cannot be locked, and
    // is turned into seconds at 16 kHz below.
    auto const system_samples = buffer->with_locked([](auto& s) { return s.size(); }).value_or(0);
    (void)(*system)->stop();
    (*mic)->stop();
    std::printf("system-audio track: %.2f s for %d s of capture; microphone at %u Hz, %u channel(s)\n", static_cast<double>(system_samples) / 16000.0, seconds, (*mic)->sample_rate_hz(), (*mic)->channels());
    return 0;
}

}

int main(int argc, char** argv)
{
    // With "--real N", only the real capture runs, for N seconds. Otherwise the conversion speeds
    // are printed first, then the meeting is simulated for the minutes given as the single
    // argument, or 60 by default.
    if (argc == 3 && std::string(argv[1]) == "--real")
        return real_capture(std::stoi(argv[2]));
    conversion_speed();
    return simulate(argc == 2 ? std::stod(argv[1]) : 60.0);
}
