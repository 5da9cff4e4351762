// Figures of the diarization binding and the speaker pass; run by hand, never
// by ctest.
//   diarization_benchmark            the binding over an hour of audio with the
//                                    stand-in engine (in this process and
//                                    through the helper), with its peak memory,
//                                    and the speaker pass over an hour outside
//                                    engine runs
//   diarization_benchmark load DIR   the first load of DIR's libraries, in ms
//                                    (run it in a fresh process each time)

#include "diarization_tree.h"
#include "meeting_diarization/diarization_child.h"
#include "meeting_diarization/speaker_transcription.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>

using namespace tovrelin;
using namespace tovrelin::meeting_diarization;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Resident set and its high-water mark, in MiB.
double status_mib(char const* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0;
}

void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr std::size_t hour = 3600 * 16000;

// Five seconds of tone then one of silence, over and over.
std::vector<std::int16_t> one_hour()
{
    std::vector<std::int16_t> samples(hour);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bool silent = (i / 16000) % 6 == 5;
        samples[i] = silent ? 0 : static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 180.0 * static_cast<double>(i) / 16000.0));
    }
    return samples;
}

std::string segments_script(std::size_t count)
{
    std::string line = "segments=";
    for (std::size_t i = 0; i < count; ++i)
        line += std::to_string(i * 6) + "," + std::to_string(i * 6 + 5) + "," + std::to_string(i % 3) + ";";
    return line;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "load") {
        DiarizationLoader loader([folder = std::filesystem::path(argv[2])] { return Result<std::filesystem::path>(folder); });
        auto start = Clock::now();
        auto engine = loader.engine();
        double elapsed = ms_since(start);
        std::printf("%s %.1f ms\n", engine ? "loaded" : engine.error().text().c_str(), elapsed);
        return engine ? 0 : 1;
    }

    auto samples = one_hour();
    DiarizationTree tree;
    // No record line: the stand-in's own logging is not the binding's cost.
    std::ofstream(tree.folder() / segmentation_model_path) << segments_script(600) << '\n';
    auto loader = loader_of(tree.folder());
    if (!loader.engine()) {
        std::printf("%s\n", loader.engine().error().text().c_str());
        return 1;
    }

    double track_mib = static_cast<double>(samples.size() * sizeof(std::int16_t)) / (1024.0 * 1024.0);
    double float_mib = 2 * track_mib;
    double before = status_mib("VmRSS:");
    reset_peak();
    std::vector<double> in_process;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        auto run = diarize_pcm(loader, samples, 16000, samples.size());
        in_process.push_back(ms_since(start));
        if (!run || run->size() != 600)
            return std::printf("binding run failed\n"), 1;
    }
    double peak = status_mib("VmHWM:");
    // The floor under any binding: one fresh float copy of the hour.
    std::vector<double> copy_alone;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        auto floats = std::make_unique_for_overwrite<float[]>(samples.size());
        std::ranges::transform(samples, floats.get(), [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; });
        copy_alone.push_back(ms_since(start));
        if (floats[12345] == 2.0f)
            return 1;
    }
    std::printf("float copy alone, 1 h: median %.1f ms over 5\n", median(copy_alone));
    std::printf("binding in process, 1 h: median %.1f ms over 5; peak %.1f MiB above the %.1f MiB before (float copy %.1f MiB; track %.1f MiB); peak/(track+float) = %.3f\n",
        median(in_process), peak - before, before, float_mib, track_mib, (peak - before + track_mib) / (track_mib + float_mib));

    before = status_mib("VmRSS:");
    reset_peak();
    std::vector<double> through_child;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        auto run = diarize_in_child(loader, TOVRELIN_DIARIZE_HELPER, samples, 16000, Clock::now() + std::chrono::minutes(10));
        through_child.push_back(ms_since(start));
        if (!run || run->size() != 600)
            return std::printf("helper run failed: %s\n", run ? "count" : run.error().text().c_str()), 1;
    }
    peak = status_mib("VmHWM:");
    std::printf("binding through the helper, 1 h: median %.1f ms over 3; this process's peak %.1f MiB above before\n", median(through_child), peak - before);

    // The speaker pass over a microphone hour and a sound-output hour, the
    // engine runs replaced by nothing.
    std::vector<DiarizedSegment> segments;
    for (std::size_t i = 0; i < 600; ++i)
        segments.push_back({ static_cast<double>(i * 6), static_cast<double>(i * 6 + 5), static_cast<std::int32_t>(i % 3) });
    std::size_t pieces = 0;
    SpeakerPassSteps steps {
        [&](std::span<std::int16_t const>) { return Result<std::vector<DiarizedSegment>>(segments); },
        [&](std::span<std::int16_t const>, std::atomic<bool> const&) { ++pieces; return Result<std::string>(std::string()); },
    };
    std::vector<TranscriptionTrack> tracks { { samples, false }, { samples, true } };
    std::atomic<bool> cancel = false;
    std::vector<double> pass;
    for (int i = 0; i < 5; ++i) {
        pieces = 0;
        auto start = Clock::now();
        auto result = transcribe_speaker_segments(steps, tracks, cancel);
        pass.push_back(ms_since(start));
        if (!result)
            return std::printf("speaker pass failed\n"), 1;
    }
    std::printf("speaker pass, 1 h microphone + 1 h sound output: median %.1f ms over 5 (%zu pieces)\n", median(pass), pieces);
    return 0;
}
