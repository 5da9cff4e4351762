// One engine installation in a process of its own, which ends itself with
// SIGKILL at a chosen change of the disk or a chosen progress event; the
// fault matrix runs it and looks at what the kill left.
//
//   install_child DATA_DIR SERVICE_ORIGIN CA_FILE none|change|event N
//
// Prints "changes=C download_changes=D events=E" and exits 0 after a whole
// installation, or prints the error's code and exits 2.
#include "faulty_disk.h"
#include "whisper_install/install.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tovrelin;

namespace {

class CountingApp final : public AppHandle {
public:
    CountingApp(int kill_at, engine_testing::FaultyDisk const*& disk)
        : m_kill_at(kill_at)
        , m_disk(disk)
    {
    }
    void emit(std::string_view, Json const&) override
    {
        ++events;
        download_changes = m_disk->changes();
        if (events == m_kill_at)
            std::raise(SIGKILL);
    }
    int events = 0;
    int download_changes = 0;

private:
    int m_kill_at;
    engine_testing::FaultyDisk const*& m_disk;
};

}

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: install_child DATA_DIR SERVICE_ORIGIN CA_FILE none|change|event N\n");
        return 64;
    }
    std::filesystem::path const data = argv[1];
    std::string const kind = argv[4];
    int const n = std::atoi(argv[5]);

    engine_testing::FaultyDisk disk([&](engine_testing::DiskStep, int number) {
        if (kind == "change" && number == n)
            std::raise(SIGKILL);
        return std::error_code();
    });
    engine_testing::FaultyDisk const* seen = &disk;
    CountingApp app(kind == "event" ? n : 0, seen);

    AppPaths paths;
    paths.data_dir = data;
    paths.engine_dir = data / "whisper";
    HalvenorState state;
    EngineClientSettings settings { "Tovrelin-Linux/test", { std::filesystem::path(argv[3]) } };
    auto installed = install_whisper_model(state, paths, { argv[2], "fast", "fr" }, settings, disk, app);
    if (!installed) {
        std::printf("%s\n", installed.error().code.c_str());
        return 2;
    }
    std::printf("changes=%d download_changes=%d events=%d\n", disk.changes(), app.download_changes, app.events);
    return 0;
}
