// Not run by ctest: the resident memory of the process across ten file
// transcriptions in a row, through the real command and dispatcher with the
// fake engine, for a 10-minute WAV recording (44.1 kHz stereo) and a
// 70-minute MP3 (44.1 kHz stereo, 128 kbit/s), both made with ffmpeg. After
// each job it prints the resident memory, and the peak during the job above
// where the job began, against the size of the 16 kHz output. One kind of
// file a run, so that each starts from a fresh process:
//   transcription_memory_benchmark wav|mp3 [minutes] [jobs]
#include "app/dispatcher.h"
#include "app/feature.h"
#include "engine_test_support.h"
#include "fake_engine_fixture.h"
#include "file_transcription/file_transcription_feature.h"
#include "platform/allocator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace {

using namespace tovrelin;

class QuietApp final : public AppHandle {
public:
    void emit(std::string_view, Json const&) override {}
};

// A field of /proc/self/status, in MiB.
double status_mib(std::string const& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
    }
    return 0.0;
}

// The peak (VmHWM) starts again from the current resident memory.
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Ten seconds of a tone with a second of silence, made by ffmpeg.
bool make_recording(std::filesystem::path const& path, int minutes, std::string const& codec_options)
{
    std::ostringstream command;
    command << TOVRELIN_FFMPEG << " -hide_banner -loglevel error -y -f lavfi -i sine=frequency=330:sample_rate=44100:duration=" << minutes * 60
            << " -af \"volume='if(lt(mod(t,10),9),0.6,0)':eval=frame\" -ac 2 " << codec_options << " '" << path.string() << "'";
    return std::system(command.str().c_str()) == 0;
}

class Bench {
public:
    Bench()
    {
        m_engine.script("text ok");
        engine_testing::install_test_engine_files(m_folder.path() / "whisper", testing::FakeEngine::executable(), m_engine.model());
    }

    std::filesystem::path folder() const { return m_folder.path(); }

    bool transcribe(std::filesystem::path const& audio, std::string const& job_id)
    {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto answer = promise->get_future();
        auto responder = std::make_shared<Responder>([promise](Reply reply) { promise->set_value(std::move(reply)); });
        m_dispatcher.dispatch(CommandCall { "transcribe_audio_file", Payload(Json { { "path", audio.string() }, { "jobId", job_id } }), "main", responder });
        Reply reply = answer.get();
        if (!reply.ok)
            std::fprintf(stderr, "%s failed: %s\n", job_id.c_str(), reply.json.c_str());
        return reply.ok;
    }

private:
    engine_testing::TemporaryFolder m_folder;
    testing::FakeEngine m_engine;
    HalvenorState m_state;
    QuietApp m_app;
    Runtime m_runtime;
    CommandRegistry m_registry;
    FeatureEnvironment m_environment { m_folder.app_paths(), m_state, m_app, m_runtime };
    file_transcription::FileTranscriptionFeature m_feature { m_environment, m_registry };
    CommandDispatcher m_dispatcher { m_registry, m_state, m_app, m_runtime };
};

void run_jobs(Bench& bench, std::filesystem::path const& audio, int minutes, int jobs)
{
    double const output_mib = minutes * 60.0 * 16000.0 * 2.0 / (1024.0 * 1024.0);
    std::printf("%s (%d min, 16 kHz output %.1f MiB), resident before: %.1f MiB\n", audio.filename().c_str(), minutes, output_mib, status_mib("VmRSS"));
    double first = 0.0;
    double worst_drift = 0.0;
    double worst_peak = 0.0;
    for (int i = 1; i <= jobs; ++i) {
        double const before = status_mib("VmRSS");
        reset_peak();
        if (!bench.transcribe(audio, audio.stem().string() + "-" + std::to_string(i)))
            return;
        double const after = status_mib("VmRSS");
        double const peak = status_mib("VmHWM") - before;
        if (i == 1)
            first = after;
        worst_drift = std::max(worst_drift, (after - first) / first);
        worst_peak = std::max(worst_peak, peak / output_mib);
        // What a job leaves resident (the decoding libraries, loaded on the
        // first use) is told apart from what it held only while it ran.
        double const kept = after - before;
        std::printf("  job %2d: resident %.1f MiB (anonymous %.1f, files %.1f), peak +%.1f MiB (%.2f× the output), of which %+.1f MiB stays after the job\n", i, after,
            status_mib("RssAnon"), status_mib("RssFile"), peak, peak / output_mib, kept);
        std::fflush(stdout);
    }
    std::printf("  worst: %+.1f %% of the level after the first job; peak %.2f× the output\n", worst_drift * 100.0, worst_peak);
}

}

int main(int argc, char** argv)
{
    // As the program's start-up does.
    platform::map_large_blocks_apart(1024 * 1024);
    std::string const kind = argc > 1 ? argv[1] : "wav";
    bool const mp3 = kind == "mp3";
    if (!mp3 && kind != "wav") {
        std::fprintf(stderr, "usage: transcription_memory_benchmark wav|mp3 [minutes] [jobs]\n");
        return 2;
    }
    int const minutes = argc > 2 ? std::atoi(argv[2]) : (mp3 ? 70 : 10);
    int const jobs = argc > 3 ? std::atoi(argv[3]) : 10;
    Bench bench;
    auto const audio = bench.folder() / (mp3 ? "recording.mp3" : "recording.wav");
    if (!make_recording(audio, minutes, mp3 ? "-c:a libmp3lame -b:a 128k" : "-c:a pcm_s16le")) {
        std::fprintf(stderr, "ffmpeg could not make the recording\n");
        return 1;
    }
    run_jobs(bench, audio, minutes, jobs);
    return 0;
}
