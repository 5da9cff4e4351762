// Decodes a generated 48 kHz stereo MP3 and M4A of the given length to 16 kHz
// mono, once with our decoder and once with `ffmpeg -threads 1`, each in a
// child process of its own, and prints the wall-time ratio and the peak
// memory against the size of the 16 kHz output.
// Usage: decode_benchmark [--seconds N] (default 3600).

#include "audio_decode/decode_audio_file.h"
#include "media_fixtures.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tovrelin::audio_decode;

struct Run {
    double seconds = 0.0;
    double peak_mib = 0.0;
    bool ok = false;
    std::size_t samples = 0;
};

template<typename Body>
Run in_child(Body&& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        std::size_t samples = body();
        (void)!write(channel[1], &samples, sizeof samples);
        _exit(samples > 0 ? 0 : 1);
    }
    close(channel[1]);
    Run run;
    (void)!read(channel[0], &run.samples, sizeof run.samples);
    close(channel[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}

int main(int argc, char** argv)
{
    int seconds = 3600;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
    }
    auto folder = fixtures::scratch_folder();
    std::string length = std::to_string(seconds);
    // Speech-like: a tone whose pitch wanders, under noise, in both channels.
    std::string source = "-f lavfi -i \"aevalsrc=exprs=0.3*sin(2*PI*(300+100*sin(t))*t)+0.05*(random(0)-0.5):c=stereo:s=48000:d=" + length + "\"";
    int failures = 0;
    for (auto [name, codec] : { std::pair { "bench.mp3", "-c:a libmp3lame -b:a 128k" }, std::pair { "bench.m4a", "-c:a aac -b:a 128k" } }) {
        auto path = folder / name;
        if (!fixtures::ffmpeg(source + " " + codec + " " + fixtures::quoted(path))) {
            std::fprintf(stderr, "could not generate %s\n", name);
            return 1;
        }
        Run ours = in_child([&] {
            auto decoded = decode_audio_file(path, nullptr);
            return decoded ? decoded->size() : std::size_t { 0 };
        });
        Run theirs = in_child([&]() -> std::size_t {
            std::string command = std::string(TOVRELIN_FFMPEG) + " -nostdin -v error -threads 1 -i " + fixtures::quoted(path) + " -ac 1 -ar 16000 -f s16le - > /dev/null";
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(1);
        });
        double output_mib = static_cast<double>(ours.samples) * 2.0 / (1024.0 * 1024.0);
        std::printf("%s (%d s): ours %.2f s, ffmpeg -threads 1 %.2f s, ratio %.2f; peak memory %.1f MiB for %.1f MiB of output (%.2fx); ffmpeg peak %.1f MiB\n",
            name, seconds, ours.seconds, theirs.seconds, ours.seconds / theirs.seconds, ours.peak_mib, output_mib, output_mib > 0 ? ours.peak_mib / output_mib : 0.0, theirs.peak_mib);
        if (!ours.ok || !theirs.ok)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
