/*
 * Runs closures on a fixed set of threads that share one deque under one mutex. post() appends and
 * wakes one thread, and each thread pops from the front and runs the closure outside the lock.
 * stop() sets the stopping flag, wakes every thread and joins them.
 */
#include "app/work_queue.h"

#include "app/log.h"
#include "platform/thread_name.h"

#include <exception>

namespace tovrelin {

WorkQueue::WorkQueue(std::string name_prefix, std::size_t thread_count)
    : m_name_prefix(std::move(name_prefix))
{
    for (std::size_t i = 0; i < thread_count; ++i) {
        // The name is fixed before the thread starts: m_threads is still growing.
        std::string name = thread_count > 1 ? m_name_prefix + "-" + std::to_string(i) : m_name_prefix;
        m_threads.emplace_back([this, name = std::move(name)](std::stop_token const& stop) {
            platform::set_current_thread_name(name);
            run(stop);
        });
    }
}

WorkQueue::~WorkQueue()
{
    stop();
}

void WorkQueue::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void WorkQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }
}

void WorkQueue::run(std::stop_token const& stop)
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [this] { return m_stopping || !m_queue.empty(); });
            // The wait also ends on a stop request. A thread leaves only when the queue is empty,
            // so work queued before stop() still runs.
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            work();
        } catch (std::exception const& e) {
            log_line("runtime", std::string("work failed on ") + m_name_prefix + ": " + e.what());
        } catch (...) {
            log_line("runtime", "work failed on " + m_name_prefix);
        }
    }
}

}
