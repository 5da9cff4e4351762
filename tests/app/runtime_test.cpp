#include "app/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tovrelin;
using namespace std::chrono_literals;

namespace {

// The scheduler's state letter of this process's thread named `name` ("S"
// while it sleeps), or nothing when no such thread runs.
std::string thread_state(std::string const& name)
{
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // "pid (comm) S ...": the state follows the closing parenthesis.
        auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? std::string() : stat.substr(close + 2, 1);
    }
    return {};
}

TEST(RuntimeTimers, ShortTimerAddedWhileTheThreadWaitsForALongOneFiresFirst)
{
    Runtime runtime;
    std::mutex mutex;
    std::condition_variable fired;
    std::vector<std::string> order;
    auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
            fired.notify_all();
        };
    };
    auto fired_count = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        fired.wait(lock, [&] { return order.size() >= count; });
    };

    Runtime::TimerId long_timer = runtime.after(20s, record("long"));
    runtime.after(0ms, record("ready"));
    fired_count(1);
    // The timer thread has gone back to its wait, now for the long timer:
    // the only place where it sleeps while nobody holds its lock.
    while (thread_state("tovrelin-timer") != "S")
        std::this_thread::sleep_for(1ms);

    runtime.after(10ms, record("short"));
    fired_count(2);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string> { "ready", "short" }));
    EXPECT_TRUE(runtime.cancel(long_timer));
}

}
