#include "app/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace tovrelin;
using namespace std::chrono_literals;

namespace {

TEST(RuntimeTimers, ShortTimerAddedBesideAPendingLongOneFiresFirst)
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

    Runtime::TimerId long_timer = runtime.after(20s, record("long"));
    // Lets the timer thread start its wait for the long timer first.
    runtime.post_serial([] { });
    runtime.after(10ms, record("short"));

    std::unique_lock lock(mutex);
    fired.wait(lock, [&] { return !order.empty(); });
    EXPECT_EQ(order, std::vector<std::string> { "short" });
    lock.unlock();
    EXPECT_TRUE(runtime.cancel(long_timer));
}

}
