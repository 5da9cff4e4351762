/*
 * Spawns a program in its own process group with its standard input, output and error on pipes,
 * and drives one exchange with it. spawn_piped creates close-on-exec pipes, dup2s their child ends
 * onto 0 to 2, resets signal dispositions and the mask, and keeps the parent's ends nonblocking
 * inside a LinuxPipedChild. exchange runs a poll loop that feeds input, collects both outputs
 * within a byte limit, and watches for exit, a deadline or a stop request. Any outcome other than
 * Exited kills the whole group and reaps it. After exit the loop keeps draining for at most
 * DrainAfterExit, and each Fd closes its descriptor on destruction.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <mutex>
#include <system_error>
#include <utility>

extern char** environ;

namespace tovrelin::platform {

namespace {

// Caps a single write call; feed keeps writing chunks until the pipe answers EAGAIN.
constexpr std::size_t WriteChunkBytes = 64 * 1024;
// After the child has exited and its group is killed, the pipes reach their
// end at once; this only bounds a pathological case.
constexpr auto DrainAfterExit = std::chrono::seconds(2);

std::string errno_text(char const* call, int error)
{
    return std::string(call) + ": " + std::generic_category().message(error);
}

// Move-only owner of one descriptor, with -1 meaning none. Declaring the moves deletes the
// implicit copies, and a moved-from Fd holds -1, so exactly one owner closes the descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        // Without the self-move guard, reset would close the very descriptor being kept.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

std::variant<Pipe, SpawnFailure> make_pipe()
{
    int fds[2];
    // O_CLOEXEC on both ends leaves the child only the three dup2 copies, because dup2 clears
    // close-on-exec on the new descriptor.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return SpawnFailure { errno_text("pipe2", errno) };
    return Pipe { Fd(fds[0]), Fd(fds[1]) };
}

bool set_nonblocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    // Reading the flags first and OR-ing in O_NONBLOCK keeps the other status flags. The result is
    // false if either fcntl fails.
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void ignore_sigpipe_once()
{
    // The disposition is process-wide by nature; setting it once is all the
    // state there is.
    static std::once_flag once;
    // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with EPIPE instead of
    // ending this process.
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    });
}

class LinuxPipedChild final : public PipedChild {
public:
    LinuxPipedChild(pid_t pid, Fd input, Fd output, Fd error_output)
        : m_pid(pid)
        , m_input(std::move(input))
        , m_output(std::move(output))
        , m_error_output(std::move(error_output))
        // glibc 2.36 declares pidfd_open without C linkage; the system call
        // itself is all we need. Without it, exits are seen at the next poll
        // time-out instead.
        , m_pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }

    // An exchange that never reaped, or no exchange at all, still leaves no running group or
    // zombie behind.
    ~LinuxPipedChild() override
    {
        if (!m_reaped) {
            kill_group();
            reap();
        }
    }

    std::int64_t pid() const override { return m_pid; }

    Result exchange(Exchange const& request) override
    {
        Result result { Stopped {}, {}, {} };
        result.outcome = run(request, result);
        // On Stopped, TimedOut or a failure the child may still be running, so the group is killed
        // and reaped before the pipes close.
        if (!std::holds_alternative<Exited>(result.outcome)) {
            kill_group();
            reap();
        }
        // All pipe ends are closed after every exchange, whatever its outcome.
        m_input.reset();
        m_output.reset();
        m_error_output.reset();
        return result;
    }

private:
    Outcome run(Exchange const& request, Result& result)
    {
        std::size_t written = 0;
        // With nothing to write, stdin closes at once, so the child sees end of input immediately.
        if (request.input.empty() && request.more_input.empty())
            m_input.reset();
        bool exited = false;
        std::chrono::steady_clock::time_point drain_until {};

        for (;;) {
            // The WNOWAIT check leaves the child unreaped, so its pid and group id stay reserved
            // while kill(-pid) reaches the group.
            if (!exited && child_has_exited()) {
                exited = true;
                // Whatever the child started dies with it, so the pipes
                // reach their end; the zombie keeps its group id ours.
                kill_group();
                drain_until = std::chrono::steady_clock::now() + DrainAfterExit;
            }
            // The child exited with input still unwritten, so the rest can never be delivered, and
            // this is reported as EPIPE.
            if (exited && m_input.is_open())
                return InputFailed { errno_text("write", EPIPE) };
            // Both outputs reached end of file, so nothing is left to collect.
            if (exited && !m_output.is_open() && !m_error_output.is_open())
                break;

            auto now = std::chrono::steady_clock::now();
            // The stop request and the deadline apply only while the child runs; after exit only
            // the drain bound counts.
            if (!exited) {
                if (request.stop_requested && request.stop_requested())
                    return Stopped {};
                if (request.deadline && now >= *request.deadline)
                    return TimedOut {};
            } else if (now >= drain_until) {
                break;
            }

            // Three pipes plus the pidfd is the most the poll set can hold.
            std::array<pollfd, 4> fds {};
            nfds_t count = 0;
            auto add = [&](Fd const& fd, short events) {
                if (fd.is_open())
                    fds[count++] = pollfd { fd.get(), events, 0 };
            };
            add(m_input, POLLOUT);
            add(m_output, POLLIN);
            add(m_error_output, POLLIN);
            if (!exited && m_pidfd.is_open())
                fds[count++] = pollfd { m_pidfd.get(), POLLIN, 0 };

            // duration_cast truncates, so the extra millisecond keeps poll from waking just before
            // the limit and spinning. For example, a 100 ms interval with the deadline 30.6 ms
            // away gives min(100, 30 + 1) = 31 ms, and a negative remainder is clamped to 0 below.
            auto timeout = request.poll_interval;
            if (exited)
                timeout = std::chrono::duration_cast<std::chrono::milliseconds>(drain_until - now) + std::chrono::milliseconds(1);
            else if (request.deadline)
                timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(*request.deadline - now) + std::chrono::milliseconds(1));

            int ready = ::poll(fds.data(), count, static_cast<int>(std::max<std::int64_t>(timeout.count(), 0)));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return WaitFailed { errno_text("poll", errno) };
            }

            // revents also carries POLLHUP and POLLERR, so a hung-up pipe is still handled here. A
            // drain then reads 0 bytes and closes it, or a feed fails.
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0)
                    continue;
                int fd = fds[i].fd;
                if (m_input.is_open() && fd == m_input.get()) {
                    if (auto failure = feed(request.input, request.more_input, written))
                        return *failure;
                } else if (m_output.is_open() && fd == m_output.get()) {
                    if (auto failure = drain(m_output, result.output, request.output_limit))
                        return *failure;
                } else if (m_error_output.is_open() && fd == m_error_output.get()) {
                    if (auto failure = drain(m_error_output, result.error_output, request.output_limit))
                        return *failure;
                }
            }
        }

        // By now the child has exited, so the blocking waitpid inside reap returns promptly.
        int status = reap();
        if (status < 0)
            return WaitFailed { errno_text("waitpid", errno) };
        // A death by signal is reported shell-style: SIGKILL, which is 9, gives 128 + 9 = 137 with
        // the flag set.
        if (WIFSIGNALED(status))
            return Exited { 128 + WTERMSIG(status), true };
        return Exited { WEXITSTATUS(status), false };
    }

    // `written` counts through both parts.
    std::optional<Outcome> feed(std::span<std::byte const> input, std::span<std::byte const> more_input, std::size_t& written)
    {
        // `written` is an offset into input followed by more_input. With 10 bytes of input, 5 of
        // more_input and written = 12, the part is more_input.subspan(2). EAGAIN returns to wait
        // for the next POLLOUT.
        while (written < input.size() + more_input.size()) {
            bool const first = written < input.size();
            std::span<std::byte const> const part = first ? input.subspan(written) : more_input.subspan(written - input.size());
            std::size_t chunk = std::min(WriteChunkBytes, part.size());
            ssize_t n = ::write(m_input.get(), part.data(), chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN)
                    return std::nullopt;
                return InputFailed { errno_text("write", errno) };
            }
            // A write that accepts no byte of a non-empty chunk is reported rather than retried
            // forever.
            if (n == 0)
                return InputFailed { "write: no byte accepted" };
            written += static_cast<std::size_t>(n);
        }
        // The end of the input is how the child knows the recording is whole.
        m_input.reset();
        return std::nullopt;
    }

    // Reads until EAGAIN, and on end of file closes the descriptor so it drops out of the poll
    // set. The limit applies to the running total: with limit 100, 90 bytes held and a 20-byte
    // read, the read fails and none of those 20 bytes is appended.
    static std::optional<Outcome> drain(Fd& fd, std::vector<std::byte>& into, std::size_t limit)
    {
        std::array<std::byte, 64 * 1024> chunk;
        for (;;) {
            ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN)
                    return std::nullopt;
                return WaitFailed { errno_text("read", errno) };
            }
            if (n == 0) {
                fd.reset();
                return std::nullopt;
            }
            if (into.size() + static_cast<std::size_t>(n) > limit)
                return WaitFailed { "read: output larger than " + std::to_string(limit) + " bytes" };
            into.insert(into.end(), chunk.begin(), chunk.begin() + n);
        }
    }

    // With WNOHANG and no exit yet, waitid returns 0 but leaves si_pid at 0, which is why si_pid
    // is checked as well as r. WNOWAIT leaves the zombie in place for reap.
    bool child_has_exited()
    {
        siginfo_t info {};
        int r;
        do
            r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        while (r < 0 && errno == EINTR);
        return r == 0 && info.si_pid == m_pid;
    }

    // A negative pid targets the whole group. The kill is skipped once the child is reaped, since
    // its id may then belong to another process.
    void kill_group()
    {
        if (!m_reaped)
            ::kill(-m_pid, SIGKILL);
    }

    // The raw wait status, or -1 with errno set.
    int reap()
    {
        if (m_reaped)
            return m_status;
        int status = 0;
        pid_t r;
        do
            r = ::waitpid(m_pid, &status, 0);
        while (r < 0 && errno == EINTR);
        if (r < 0)
            return -1;
        m_reaped = true;
        m_status = status;
        m_pidfd.reset();
        return status;
    }

    pid_t m_pid;
    Fd m_input;
    Fd m_output;
    Fd m_error_output;
    Fd m_pidfd;
    bool m_reaped = false;
    int m_status = 0;
};

}

std::variant<std::unique_ptr<PipedChild>, SpawnFailure> spawn_piped(std::filesystem::path const& program, std::vector<std::string> const& arguments)
{
    ignore_sigpipe_once();

    auto input = make_pipe();
    if (auto* failure = std::get_if<SpawnFailure>(&input))
        return *failure;
    auto output = make_pipe();
    if (auto* failure = std::get_if<SpawnFailure>(&output))
        return *failure;
    auto error_output = make_pipe();
    if (auto* failure = std::get_if<SpawnFailure>(&error_output))
        return *failure;
    auto& in = std::get<Pipe>(input);
    auto& out = std::get<Pipe>(output);
    auto& err = std::get<Pipe>(error_output);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    // Descriptors other libraries opened without O_CLOEXEC must not leak
    // into the engine either.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    // Ignored signals stay ignored across exec: the child gets the defaults
    // back (SIGPIPE above all) and an empty mask.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // pgroup 0 makes the child lead a new group whose id is its own pid, which is what
    // kill(-m_pid) targets.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    // argv[0] is the program path, then the arguments, then a null terminator. argv_storage
    // outlives the spawn, so the char pointers stay valid.
    std::vector<std::string> argv_storage;
    argv_storage.reserve(arguments.size() + 1);
    argv_storage.push_back(program.string());
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argv_storage.size() + 1);
    for (auto& argument : argv_storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return SpawnFailure { errno_text("posix_spawn", error) };

    // The parent's copies of the child's ends must close, or the output reads would never see end
    // of file and the child would never see the end of its input.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    set_nonblocking(in.write.get());
    set_nonblocking(out.read.get());
    set_nonblocking(err.read.get());
    return std::unique_ptr<PipedChild>(std::make_unique<LinuxPipedChild>(pid, std::move(in.write), std::move(out.read), std::move(err.read)));
}

bool process_exists(std::int64_t pid)
{
    // Signal 0 only checks that the process exists. EPERM means it exists under another user, and
    // errno is read only when kill failed.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}
