#pragma once

#include "app/work_queue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace tovrelin {

// The asynchronous run time of the command layer: one serial command thread
// standing for the event-loop thread of the command contract, a worker pool
// for task commands, a blocking pool for their blocking work, and timers.
class Runtime {
public:
    struct Sizes {
        std::size_t workers = 4;
        std::size_t blocking = 8;
    };

    Runtime();
    explicit Runtime(Sizes sizes);
    ~Runtime();
    Runtime(Runtime const&) = delete;
    Runtime& operator=(Runtime const&) = delete;

    // Each: any thread, never blocks.
    void post_serial(std::function<void()> work) { m_serial.post(std::move(work)); }
    void spawn_task(std::function<void()> work) { m_workers.post(std::move(work)); }
    void spawn_blocking(std::function<void()> work) { m_blocking.post(std::move(work)); }

    using TimerId = std::uint64_t;
    // Runs `work` on the timer thread once `delay` has passed.
    TimerId after(std::chrono::milliseconds delay, std::function<void()> work);
    // True when the timer had not fired yet and now never will.
    bool cancel(TimerId id);

    void stop();

private:
    void run_timers(std::stop_token const& stop);

    WorkQueue m_serial;
    WorkQueue m_workers;
    WorkQueue m_blocking;

    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> work;
    };
    std::mutex m_timer_mutex;
    std::condition_variable_any m_timer_wake;
    std::map<TimerId, Timer> m_timers;
    TimerId m_next_timer { 1 };
    // Counts additions, so that the timer thread sees each one.
    std::uint64_t m_timer_changes { 0 };
    std::jthread m_timer_thread;
};

}
