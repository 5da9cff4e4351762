#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tovrelin::test {

// A child process for desktop tests, with pipes to its standard input and
// output. Destroying it ends the child (SIGTERM, then SIGKILL) and reaps it.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // The next line of its output without the line feed, or nothing when
    // none came in time or the output ended.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything it writes until its output ends, byte for byte.
    std::string read_all(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void write(std::string const& text);
    void close_input();
    // Waits for the exit; nothing on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs a program to its end with the given input, bounded in time.
RunResult run_program(std::vector<std::string> argv, std::string const& input = {}, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Polls the condition every 10 ms until it holds or the time-out passes.
template<typename F>
bool wait_until(F&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        struct timespec pause {
            0, 10'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

}
