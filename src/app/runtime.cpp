/*
 * Runs the threads of the command layer: three work queues for serial, task and blocking work, and
 * one timer thread over a map of pending timers keyed by growing ids. after() adds an entry and
 * wakes the thread, and cancel() erases it. The timer thread takes every due entry, runs those
 * entries outside the lock, then sleeps until the earliest remaining due time or the next
 * addition.
 */
#include "app/runtime.h"

#include "app/log.h"
#include "platform/thread_name.h"

#include <exception>
#include <vector>

namespace tovrelin {

Runtime::Runtime()
    : Runtime(Sizes {})
{
}

Runtime::Runtime(Sizes sizes)
    : m_serial("tovrelin-command", 1)
    , m_workers("tovrelin-task", sizes.workers)
    , m_blocking("tovrelin-block", sizes.blocking)
    , m_timer_thread([this](std::stop_token const& stop) {
        platform::set_current_thread_name("tovrelin-timer");
        run_timers(stop);
    })
{
}

Runtime::~Runtime()
{
    stop();
}

// Stops the queues in turn, each letting its queued work finish, then ends the timer thread;
// timers not yet due are dropped. The join is skipped when stop runs on the timer thread itself,
// since a thread cannot join itself.
void Runtime::stop()
{
    m_serial.stop();
    m_workers.stop();
    m_blocking.stop();
    m_timer_thread.request_stop();
    m_timer_wake.notify_all();
    if (m_timer_thread.joinable() && m_timer_thread.get_id() != std::this_thread::get_id())
        m_timer_thread.join();
}

Runtime::TimerId Runtime::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    TimerId id;
    {
        std::lock_guard lock(m_timer_mutex);
        // Ids start at 1 and only grow, so the id of a fired or cancelled timer is not handed out
        // again.
        id = m_next_timer++;
        m_timers.emplace(id, Timer { std::chrono::steady_clock::now() + delay, std::move(work) });
        ++m_timer_changes;
    }
    m_timer_wake.notify_all();
    return id;
}

bool Runtime::cancel(TimerId id)
{
    std::lock_guard lock(m_timer_mutex);
    return m_timers.erase(id) > 0;
}

void Runtime::run_timers(std::stop_token const& stop)
{
    std::unique_lock lock(m_timer_mutex);
    while (!stop.stop_requested()) {
        auto now = std::chrono::steady_clock::now();
        std::vector<std::function<void()>> due;
        auto next = std::chrono::steady_clock::time_point::max();
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->second.due <= now) {
                due.push_back(std::move(it->second.work));
                it = m_timers.erase(it);
            } else {
                next = std::min(next, it->second.due);
                ++it;
            }
        }
        // Due work runs with the lock released, so it may call after() or cancel() without
        // deadlock. An exception is logged and the rest of the due work still runs; the map is
        // then scanned again.
        if (!due.empty()) {
            lock.unlock();
            for (auto& work : due) {
                try {
                    work();
                } catch (std::exception const& e) {
                    log_line("runtime", std::string("timer failed: ") + e.what());
                } catch (...) {
                    log_line("runtime", "timer failed");
                }
            }
            lock.lock();
            continue;
        }
        // A timer added meanwhile may be due before `next`: any addition ends
        // the wait so that the due times are looked at again.
        std::uint64_t const seen = m_timer_changes;
        if (next == std::chrono::steady_clock::time_point::max())
            m_timer_wake.wait(lock, stop, [&] { return m_timer_changes != seen; });
        else
            m_timer_wake.wait_until(lock, stop, next, [&] { return m_timer_changes != seen; });
    }
}

}
