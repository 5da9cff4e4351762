// Feeds the headless desktop's virtual microphone (a PulseAudio pipe source)
// in real time: 20 ms of silence when idle, the audio of queued files when
// given. A pipe source has no pacing of its own, so without a feeder a
// recorder blocks forever.
//
// Usage: tovrelin-mic-feeder <fifo> <queue-dir>
// Files "<queue-dir>/*.raw" (s16le, 16 kHz, mono) are played in name order;
// once played, "<name>.done" appears beside where the file was.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ChunkBytes = 16000 * 2 / 50; // 20 ms
constexpr int PipeBytes = 4096;                    // keeps the delay near 0.1 s

std::optional<fs::path> next_queued(fs::path const& queue)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(queue, ec)) {
        if (entry.path().extension() == ".raw")
            files.push_back(entry.path());
    }
    if (files.empty())
        return std::nullopt;
    return *std::min_element(files.begin(), files.end());
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <fifo> <queue-dir>\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    fs::path fifo = argv[1];
    fs::path queue = argv[2];

    int fd = -1;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "mic-feeder: cannot open %s: %s\n", fifo.c_str(), std::strerror(errno));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fcntl(fd, F_SETPIPE_SZ, PipeBytes);

    std::vector<char> audio;
    std::size_t played = 0;
    fs::path current;
    std::vector<char> chunk(ChunkBytes);
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
        if (played >= audio.size() && !current.empty()) {
            fs::path done = current;
            done += ".done";
            std::ofstream(done).put('\n');
            current.clear();
            audio.clear();
            played = 0;
        }
        if (current.empty()) {
            if (auto file = next_queued(queue)) {
                fs::path claimed = *file;
                claimed.replace_extension(".playing");
                std::error_code ec;
                fs::rename(*file, claimed, ec);
                if (!ec) {
                    std::ifstream in(claimed, std::ios::binary);
                    audio.assign(std::istreambuf_iterator<char>(in), {});
                    fs::remove(claimed, ec);
                    current = *file;
                    played = 0;
                }
            }
        }
        std::fill(chunk.begin(), chunk.end(), 0);
        if (played < audio.size()) {
            std::size_t n = std::min(ChunkBytes, audio.size() - played);
            std::memcpy(chunk.data(), audio.data() + played, n);
            played += n;
        }
        // A full pipe means nobody records: drop the chunk rather than queue stale audio.
        ssize_t written = write(fd, chunk.data(), chunk.size());
        if (written < 0 && errno != EAGAIN && errno != EPIPE) {
            std::fprintf(stderr, "mic-feeder: write failed: %s\n", std::strerror(errno));
            return 1;
        }
        next_tick += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next_tick);
    }
}
