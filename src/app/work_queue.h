#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrelin {

// A fixed set of named threads taking closures in arrival order. With one
// thread it is a serial queue. Every closure's exceptions are caught and
// logged: none crosses a thread.
class WorkQueue {
public:
    WorkQueue(std::string name_prefix, std::size_t thread_count);
    ~WorkQueue();
    WorkQueue(WorkQueue const&) = delete;
    WorkQueue& operator=(WorkQueue const&) = delete;

    // Any thread; never blocks. Work posted after stop() is dropped.
    void post(std::function<void()> work);
    // Lets queued work finish, then joins the threads.
    void stop();

private:
    void run(std::stop_token const& stop);

    std::string m_name_prefix;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping { false };
    std::vector<std::jthread> m_threads;
};

}
