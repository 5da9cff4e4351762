// The faults an installation must survive with the previous engine still
// "ready": the process killed at random points of the download and of the
// activation, a full disk, and each change of the disk failing in turn.
#include "engine_test_support.h"
#include "faulty_disk.h"
#include "standin_launcher.h"
#include "support/recording_app.h"
#include "whisper_install/install.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace tovrelin {
namespace {

using engine_testing::TemporaryFolder;

// Deterministic lowercase-letter content: the same seed always gives the same bytes, so the
// runtime (seed 3) and model (seed 4) differ but stay the same from run to run.
std::string artifact_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('a' + random() % 26);
    return bytes;
}

// The defaults (not killed, exit code -1) are also what a failed pipe() returns.
struct ChildRun {
    bool killed = false;
    int exit_code = -1;
    std::string output;
};

// Forks; the child points its stdout at the pipe and execs the install_child program with `args`,
// exiting 127 if execv fails. The parent reads all output until EOF and then reaps the child.
ChildRun run_child(std::vector<std::string> const& args)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        std::string const program = TOVRELIN_INSTALL_CHILD;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto const& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ChildRun run;
    char buffer[512];
    // EOF arrives only once every write end is closed, which is why the parent closes its own
    // write end first.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // killed is true only for SIGKILL; a child ended by a signal gets exit_code -1.
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Returns the number after the first "name=" found, or -1 if there is none. For output "changes=37
// download_changes=20", "changes" gives 37 only because that key comes first, since
// "download_changes=" also contains "changes=".
int field(std::string const& output, std::string const& name)
{
    auto at = output.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + name.size() + 1);
}

class InstallFaultTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<TemporaryFolder>();
        engine_testing::write_file(s_files->path() / "runtime", artifact_bytes(60'000, 3));
        engine_testing::write_file(s_files->path() / "model", artifact_bytes(1'500'000, 4));
        engine_testing::write_test_seed_file(s_files->path() / "key.seed");
        s_standin = test::Standin::start({ "--manifest-key", (s_files->path() / "key.seed").string(),
            "--engine", (s_files->path() / "runtime").string(), "--engine-model", (s_files->path() / "model").string(),
            "--model-id", "new", "--locale", "fr" });
        ASSERT_TRUE(s_standin) << "the stand-in did not start";
    }
    static void TearDownTestSuite()
    {
        s_standin.reset();
        s_files.reset();
    }

    // A data folder holding the previous engine, "ready".
    static void install_previous(TemporaryFolder const& folder)
    {
        // Signed with the test key as model "previous", with a wildcard locale, so each case
        // starts from an engine that is already ready.
        engine_testing::install_test_engine(folder.app_paths().engine_dir, "previous engine", "previous model", { .model_id = "previous", .variant = "fast", .locales = { "*" } });
    }

    static WhisperModelStatus status(TemporaryFolder const& folder)
    {
        // Status is judged against the test public key, the same key that signed both the previous
        // and the new installs.
        return whisper_model_status(folder.app_paths(), engine_testing::test_public_key_text());
    }

    static ChildRun child(TemporaryFolder const& folder, std::string const& kind, int n)
    {
        return run_child({ folder.path().string(), s_standin->info().service_origin, s_standin->info().ca_file, kind, std::to_string(n) });
    }

    // Runs in this process with a fresh state object; progress events go to the fixture's
    // RecordingApp.
    Result<WhisperModelStatus> install(TemporaryFolder const& folder, platform::InstallDisk& disk)
    {
        EngineClientSettings settings { "Tovrelin-Linux/test", s_standin->trust() };
        HalvenorState state;
        return install_whisper_model(state, folder.app_paths(), { s_standin->info().service_origin, "fast", "fr" }, settings, disk, app);
    }

    static inline std::unique_ptr<TemporaryFolder> s_files;
    static inline std::unique_ptr<test::Standin> s_standin;
    test::RecordingApp app;
};

// Kills a separate install process at a random point, checks an engine is still ready, then checks
// a clean retry ends on "new".
TEST_F(InstallFaultTest, AProcessKilledAnywhereLeavesAWorkingEngineAndTheNextAttemptFinishes)
{
    // A whole run first, to learn how many changes and events there are.
    TemporaryFolder measured;
    install_previous(measured);
    ChildRun const whole = child(measured, "none", 0);
    ASSERT_EQ(whole.exit_code, 0) << whole.output;
    // download_changes is the disk's change count at the last progress event, so the changes after
    // it belong to activation.
    int const changes = field(whole.output, "changes");
    int const download_changes = field(whole.output, "download_changes");
    int const events = field(whole.output, "events");
    ASSERT_GT(events, 10) << "the download should arrive in many chunks: " << whole.output;
    ASSERT_GT(changes, download_changes);

    std::mt19937 random(std::random_device {}());
    int broken = 0;
    int killed = 0;
    std::ostringstream points;
    for (int run = 0; run < 50; ++run) {
        TemporaryFolder folder;
        install_previous(folder);
        // Half in the download (after a chunk), half among the changes after it.
        bool const in_download = run % 2 == 0;
        // For example, with 15 events the download points are 1 to 15; with 37 changes and 20
        // download changes the activation points are 21 to 37.
        int const point = in_download ? 1 + static_cast<int>(random() % static_cast<unsigned>(events))
                                      : download_changes + 1 + static_cast<int>(random() % static_cast<unsigned>(changes - download_changes));
        ChildRun const cut = child(folder, in_download ? "event" : "change", point);
        killed += cut.killed;
        points << (in_download ? " e" : " c") << point;
        WhisperModelStatus const after = status(folder);
        // Either engine is acceptable after a kill; the state must not be anything other than
        // Ready.
        bool const working = after.state == WhisperModelState::Ready && (after.model_id == "previous" || after.model_id == "new");
        if (!working) {
            ++broken;
            ADD_FAILURE() << "no working engine after a kill at " << (in_download ? "event " : "change ") << point << ": " << after.to_json().dump();
        }
        ChildRun const again = child(folder, "none", 0);
        EXPECT_EQ(again.exit_code, 0) << again.output << " after a kill at " << point;
        EXPECT_EQ(status(folder).model_id, "new");
    }
    std::printf("[ figures ] killed installations: %d of 50 (points:%s); runs that left no working engine: %d\n", killed, points.str().c_str(), broken);
    // Every run must really be killed, which also shows each chosen point was reached.
    EXPECT_EQ(killed, 50);
    EXPECT_EQ(broken, 0);
}

struct ChangeFault {
    engine_testing::DiskStep step;
    bool with_exchange;
};

TEST_F(InstallFaultTest, EachChangeOfTheDiskFailingInTurnLeavesTheEngineWorking)
{
    // Every change but the chunk writes (a full disk covers those), with and
    // without a file system that swaps two names in one step.
    for (bool with_exchange : { true, false }) {
        // The counting run records the number of every non-write change; these numbers become the
        // points failed one at a time below.
        std::vector<int> points;
        int total = 0;
        {
            TemporaryFolder folder;
            install_previous(folder);
            engine_testing::FaultyDisk counting([&](engine_testing::DiskStep step, int number) {
                if (step != engine_testing::DiskStep::Write)
                    points.push_back(number);
                return std::error_code();
            });
            counting.no_exchange = !with_exchange;
            ASSERT_TRUE(install(folder, counting));
            total = counting.changes();
        }
        int failures = 0;
        int broken = 0;
        // Each point is tried in a fresh folder, with io_error at exactly that change number and
        // no other.
        for (int n : points) {
            TemporaryFolder folder;
            install_previous(folder);
            bool failed = false;
            engine_testing::FaultyDisk faulty([&](engine_testing::DiskStep, int number) {
                if (number != n)
                    return std::error_code();
                failed = true;
                return std::make_error_code(std::errc::io_error);
            });
            faulty.no_exchange = !with_exchange;
            auto result = install(folder, faulty);
            // Counts runs where the fault fired and the install reported failure; a fired fault
            // that the install still got past is not counted. This figure is only printed, not
            // asserted.
            failures += failed && !result;
            WhisperModelStatus const after = status(folder);
            if (after.state != WhisperModelState::Ready) {
                ++broken;
                ADD_FAILURE() << "change " << n << " failing" << (with_exchange ? "" : " (renames only)") << " left " << after.to_json().dump();
            }
            // An empty hook gives a plain disk, and the retry must succeed from whatever the
            // failed run left behind.
            engine_testing::FaultyDisk clean({});
            clean.no_exchange = !with_exchange;
            auto retried = install(folder, clean);
            EXPECT_TRUE(retried) << "retry after change " << n << ": " << (retried ? "" : retried.error().debug());
        }
        std::printf("[ figures ] %s: %d changes, %zu failed in turn, %d failed installations, %d left no working engine\n",
            with_exchange ? "one-step swap" : "two renames", total, points.size(), failures, broken);
        EXPECT_EQ(broken, 0);
    }
}

// A tmpfs of `bytes` at `path`, when this process may mount one.
bool mount_small_tmpfs(std::filesystem::path const& path, std::size_t bytes)
{
    // Mounting needs privilege; without it this returns false and the test falls back to the
    // simulated limit.
    std::string const options = "size=" + std::to_string(bytes) + ",mode=0700";
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

TEST_F(InstallFaultTest, AFullDiskFailsTheInstallationAndKeepsThePreviousEngine)
{
    struct Case {
        std::size_t disk_bytes;
        std::vector<std::string> codes; // where the space runs out decides which
    };
    // The small disk is expected to fill during the download; the larger one is expected to fill
    // while files are copied or synced into place.
    for (Case const& c : { Case { 800'000, { "downloadFileNotWritable", "downloadSyncFailed" } },
             Case { 2'400'000, { "modelCopyFailed", "runtimeCopyFailed", "modelSyncFailed" } } }) {
        TemporaryFolder folder;
        std::filesystem::path const data = folder.path();
        bool const mounted = mount_small_tmpfs(data, c.disk_bytes);
        std::unique_ptr<engine_testing::FaultyDisk> disk;
        if (mounted) {
            // On a real tmpfs the kernel reports the lack of space itself, so no hook is needed.
            disk = std::make_unique<engine_testing::FaultyDisk>(engine_testing::FaultyDisk::Hook {});
        } else {
            // No mount here: a disk that refuses to grow past the same size.
            disk = std::make_unique<engine_testing::FaultyDisk>([&, used = std::size_t(0)](engine_testing::DiskStep step, int) mutable {
                // Each write is charged 65,536 bytes and each copy 24 × 65,536 = 1,572,864 bytes.
                // With 800,000 bytes, twelve writes use 786,432 and the thirteenth reaches
                // 851,968, which fails. From then on `used` never drops, so every later change of
                // any kind fails too.
                if (step == engine_testing::DiskStep::Write || step == engine_testing::DiskStep::CopyFile)
                    used += 65536 * (step == engine_testing::DiskStep::CopyFile ? 24 : 1);
                return used > c.disk_bytes ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
            });
        }
        install_previous(folder);
        auto result = install(folder, *disk);
        ASSERT_FALSE(result) << "the disk of " << c.disk_bytes << " bytes should be too small";
        // Which code appears depends on where the space runs out, so any code in the case's list
        // is accepted.
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), result.error().code), c.codes.end()) << result.error().code;
        EXPECT_EQ(status(folder).state, WhisperModelState::Ready);
        EXPECT_EQ(status(folder).model_id, "previous");
        std::printf("[ figures ] full disk of %zu bytes (%s): %s, previous engine ready\n", c.disk_bytes, mounted ? "tmpfs" : "seam", result.error().code.c_str());
        // A lazy detach unmounts the tmpfs before the TemporaryFolder destructor removes the
        // folder.
        if (mounted)
            ::umount2(data.c_str(), MNT_DETACH);
    }
}

}
}
