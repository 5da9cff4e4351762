/*
 * Spawns a program with pipes on its standard input and output and drives it from tests. The
 * constructor wires the pipes and spawns; write and close_input feed stdin; read_line and read_all
 * pull stdout through the shared m_buffer; wait reaps the child and caches its exit status.
 * Because the buffer is shared, text that read_line buffered past its line is returned first by
 * read_all. The destructor closes both pipe ends and ends a child that has not been reaped.
 * run_program chains write, close_input, read_all and wait under one deadline.
 */
#include "child_process.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

// Declared so that posix_spawnp hands the test's own environment to the child.
extern char** environ;

namespace tovrelin::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps at 0 because poll blocks forever on a negative timeout, so a passed deadline must mean
// return at once.
int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}

ChildProcess::ChildProcess(std::vector<std::string> argv)
{
    // in carries the child's stdin (the child reads in[0], we write in[1]); out carries its stdout
    // (the child writes out[1], we read out[0]).
    int in[2];
    int out[2];
    // O_CLOEXEC keeps these ends out of the child apart from the dup2 copies on 0 and 1, which do
    // not inherit the flag. If a pipe fails, the pid and both descriptors stay -1, and every other
    // method then returns nothing or does nothing.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdin and stdout are redirected; stderr stays shared with the test.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    // posix_spawnp searches PATH for args[0]; a failed spawn leaves m_pid at -1, so wait returns
    // nothing and the destructor sends no signal.
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends, or read would never see end-of-file after the child
    // exits, and the child would never see end-of-file after close_input.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

ChildProcess::~ChildProcess()
{
    close_input();
    if (m_out >= 0)
        close(m_out);
    // A child already reaped by wait is not signalled, since its pid may by then belong to another
    // process.
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGTERM);
        // Gives SIGTERM 3 seconds, then SIGKILL and a blocking waitpid so no zombie is left.
        if (!wait(std::chrono::seconds(3))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Lines already buffered are served before the pipe is touched, so several lines that came
        // in one read are returned one call at a time.
        if (auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_out < 0)
            return std::nullopt;
        pollfd fd { m_out, POLLIN, 0 };
        // Both a time-out (0) and an error (-1) end the call with nothing and keep the buffered
        // text.
        if (poll(&fd, 1, remaining_ms(deadline)) <= 0)
            return std::nullopt;
        char chunk[4096];
        ssize_t count = read(m_out, chunk, sizeof chunk);
        // End-of-file or an error closes the pipe; the loop then returns nothing at the m_out
        // check. Example: output "a\nb" then exit gives "a", then nothing, with "b" left for
        // read_all.
        if (count <= 0) {
            close(m_out);
            m_out = -1;
            continue;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

std::string ChildProcess::read_all(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    // A time-out still returns what came so far and leaves the pipe open for later calls.
    while (m_out >= 0) {
        pollfd fd { m_out, POLLIN, 0 };
        if (poll(&fd, 1, remaining_ms(deadline)) <= 0)
            break;
        char chunk[65536];
        ssize_t count = read(m_out, chunk, sizeof chunk);
        if (count <= 0) {
            close(m_out);
            m_out = -1;
            break;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(count));
    }
    // Empties the shared buffer, including lines read_line had buffered but not yet returned.
    return std::exchange(m_buffer, {});
}

void ChildProcess::write(std::string const& text)
{
    std::size_t done = 0;
    // A pipe write may take fewer bytes than asked, hence the loop; a failed or zero write drops
    // the rest.
    while (m_in >= 0 && done < text.size()) {
        ssize_t count = ::write(m_in, text.data() + done, text.size() - done);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

void ChildProcess::close_input()
{
    // Resetting to -1 makes a second call, such as the destructor's, do nothing.
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (m_status)
        return m_status;
    if (m_pid <= 0)
        return std::nullopt;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG lets the timeout be honoured; the exit is checked every 5 ms.
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Signal deaths follow the shell's 128 plus signal number, e.g. SIGTERM (15) gives
            // 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        // A time-out leaves m_status empty, so the destructor will still end the child.
        if (Clock::now() >= deadline)
            return std::nullopt;
        struct timespec pause {
            0, 5'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

RunResult run_program(std::vector<std::string> argv, std::string const& input, std::chrono::milliseconds timeout)
{
    ChildProcess child(std::move(argv));
    child.write(input);
    // End-of-file on stdin lets a child that reads its input to the end finish.
    child.close_input();
    RunResult result;
    auto deadline = Clock::now() + timeout;
    result.output = child.read_all(timeout);
    // read_all may use the whole timeout; wait gets what remains, and with 0 left it still checks
    // once.
    auto status = child.wait(std::chrono::milliseconds(remaining_ms(deadline)));
    // -1 means no exit in time or no child at all; the destructor then ends any child still
    // running.
    result.status = status.value_or(-1);
    return result;
}

}
