/*
 * Provides process and file helpers for the secrets tests. run_program spawns a command found
 * through PATH and collects its combined output. ChildProcess keeps a child running and reads its
 * stdout one line at a time against a deadline. files_containing scans folders for a byte string,
 * and unique_text builds names unlikely to repeat. Both spawning paths send output into a pipe,
 * close the parent's write end so reads see end of file once the child exits, and reap the child
 * with waitpid.
 */
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The current environment, passed on so children see the same variables.
extern char** environ;

namespace tovrelin::testing {

// Runs a program to its end and answers what it wrote on stdout and stderr.
inline std::string run_program(std::vector<std::string> argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "<pipe failed>";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout and stderr both go to the write end, and the child drops its copy of the read end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    int const spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file.
    close(fds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        // Reads to end of file before waiting, so a child that fills the pipe is not left blocked.
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
    } else {
        out = "<spawn failed>";
    }
    close(fds[0]);
    return out;
}

// A child process whose stdout is read line by line; killed when dropped.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv)
    {
        int fds[2];
        // If the pipe fails, both members stay -1 and read_line answers nothing at once.
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        // On spawn failure m_pid is -1, so the destructor skips kill; the read end then just
        // reports end of file.
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~ChildProcess()
    {
        if (m_pid > 0) {
            // waitpid blocks until the child has exited after SIGTERM.
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // The next line of its stdout, or nothing once `limit` has passed.
    std::optional<std::string> read_line(std::chrono::milliseconds limit)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // A buffered line is returned before any new read, without its newline; a partial line
            // stays in the buffer.
            auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_out < 0)
                return std::nullopt;
            pollfd p { m_out, POLLIN, 0 };
            // A timeout or interrupted poll loops back to recheck the deadline.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[512];
            ssize_t const n = read(m_out, chunk, sizeof chunk);
            // End of file or a read error ends this call with nothing, even if a partial line is
            // buffered.
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

// Every regular file under the folders that holds `needle`.
inline std::vector<std::string> files_containing(std::vector<std::filesystem::path> const& folders, std::string const& needle)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (auto const& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            continue;
        // Permission errors skip those subtrees; any other iteration error stops this folder but
        // keeps the matches found so far.
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error); it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (error)
                break;
            // Symlinks are skipped, so only files that are really inside the folders are read.
            if (!it->is_regular_file(error) || it->is_symlink(error))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find(needle) != std::string::npos)
                found.push_back(it->path().string());
        }
    }
    return found;
}

inline std::string unique_text(std::string_view prefix)
{
    std::random_device device;
    // Appends the process id, a dash and two random_device draws written together, so the name
    // differs across processes and calls.
    return std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(device()) + std::to_string(device());
}

}
