#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tovrelin::platform {

// One child program whose standard input, output and error are pipes to us.
// The child runs in a process group of its own; everything it started is
// killed with it. Destroying a child that still runs kills and reaps it, so
// no path leaves an orphan or a zombie behind.
class PipedChild {
public:
    virtual ~PipedChild() = default;

    virtual std::int64_t pid() const = 0;

    struct Exchange {
        // Every byte written to standard input, then closed.
        std::span<std::byte const> input;
        // Checked at least every poll interval; true ends the exchange.
        std::function<bool()> stop_requested;
        std::chrono::milliseconds poll_interval { 35 };
        // The child is killed when it has not exited by then.
        std::optional<std::chrono::steady_clock::time_point> deadline;
        // What we keep of each output; a child writing more fails the
        // exchange with WaitFailed.
        std::size_t output_limit = std::size_t(64) << 20;
        // Written right after `input`, as one stream with it: a header and a
        // body kept apart need no joined copy.
        std::span<std::byte const> more_input {};
    };

    struct Exited {
        // The exit status, or 128 + the signal that ended the child.
        int status = 0;
        bool signalled = false;
    };
    // Writing the input failed before the child took all of it. `text` is the
    // system's description of the failure.
    struct InputFailed {
        std::string text;
    };
    // Reading an output or waiting for the child failed, or an output grew
    // past what we keep.
    struct WaitFailed {
        std::string text;
    };
    struct Stopped {};
    struct TimedOut {};
    using Outcome = std::variant<Exited, InputFailed, WaitFailed, Stopped, TimedOut>;

    struct Result {
        Outcome outcome;
        std::vector<std::byte> output;
        std::vector<std::byte> error_output;
    };

    // Feeds the input, closes it and waits for the child to exit, draining
    // both outputs all the while so that no pipe can fill up and block the
    // child. Whatever the outcome, the child has been reaped and its process
    // group killed when this returns. Blocks the calling thread; once per
    // child.
    virtual Result exchange(Exchange const& request) = 0;
};

struct SpawnFailure {
    std::string text; // the system's description
};

// Starts `program` with `arguments` (argv[1] onwards) and three pipes; every
// other descriptor of ours is closed in the child, and the child starts with
// default signal handling. Ignores SIGPIPE in this process (once), so that a
// child that stops reading fails our write instead of ending us.
std::variant<std::unique_ptr<PipedChild>, SpawnFailure> spawn_piped(std::filesystem::path const& program, std::vector<std::string> const& arguments);

// Whether a process with this id still exists (a zombie counts). For tests
// that check no child is left behind.
bool process_exists(std::int64_t pid);

}
