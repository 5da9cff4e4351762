#pragma once

#include "app/work_queue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tovrelin::shell {

// Reads the pages' call bodies on a few threads of their own, so that a large
// body holds up neither the windows nor the calls read beside it, and hands
// each call back to the routing thread only after every call its window made
// before it: one window's calls reach the command thread in the order they
// were made, whatever each one's body costs to read.
class CallReaders {
public:
    using PostBack = std::function<void(std::function<void()>)>;

    // `post_back` runs a closure on the routing thread.
    CallReaders(std::size_t threads, PostBack post_back);
    CallReaders(CallReaders const&) = delete;
    CallReaders& operator=(CallReaders const&) = delete;

    // Routing thread. `read` runs on a reading thread and answers what to do
    // with the call; that runs on the routing thread in the window's order.
    // Should `read` throw, `failed` runs in its place, so that no call is
    // lost and none behind it waits for ever.
    void read(std::string const& window, std::function<std::function<void()>()> read, std::function<void()> failed);

    // Lets the reads under way finish, then joins the threads.
    void stop() { m_threads.stop(); }

private:
    struct Window {
        std::uint64_t issued = 0;
        std::uint64_t handed_back = 0;
        std::map<std::uint64_t, std::function<void()>> ready;
    };

    // Routing thread.
    void hand_back(std::string const& window, std::uint64_t ticket, std::function<void()> route);

    PostBack m_post_back;
    // Routing thread only.
    std::map<std::string, Window> m_windows;
    WorkQueue m_threads;
};

}
