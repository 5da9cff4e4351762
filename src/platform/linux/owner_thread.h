#pragma once

#include "app/result.h"

#include <poll.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovrelin::platform::linux_owner {

// A connection that lives on one owner thread: opened there, used only
// there, closed there (its destructor runs on the owner thread).
class OwnedConnection {
public:
    virtual ~OwnedConnection() = default;

    // Owner thread, before each wait. Adds the descriptors to wait on (the
    // X connection, a GLib context's poll descriptors) and answers the
    // longest wait in milliseconds: -1 for none, 0 when work is ready now. A
    // connection with timed work (a transfer that expires) answers the time
    // left until it, never a fixed period.
    virtual int prepare(std::vector<pollfd>& fds) = 0;

    // Owner thread, after the wait: `fds` are the descriptors prepare added,
    // with what the wait saw. Handles what is ready; false when the
    // connection is lost, which ends the thread.
    virtual bool dispatch(std::span<pollfd const> fds) = 0;

    // Owner thread: the loop ends because the owner asked it to stop (not on
    // a loss), before the connection is destroyed.
    virtual void stopping() {}
};

// Owner thread: opens the connection; nothing when it cannot be opened (the
// factory logs why).
using ConnectionFactory = std::function<std::unique_ptr<OwnedConnection>()>;

// What the thread is called and how its log lines say so.
struct OwnerThreadName {
    // The thread's name, 15 characters at most ("tovrelin-clip").
    std::string thread;
    // The log tag and the subject of its lines ("clipboard", "the clipboard owner").
    std::string log_tag;
    std::string subject;
};

// A dedicated thread that owns one connection and runs the tasks handed to
// it, one at a time, in the order they were handed over.
//
// Contract:
// - The thread blocks in poll() on the connection's descriptors and on its
//   task queue (an eventfd) only; it never wakes on a fixed period.
// - post(), call() and stop() may be called from any thread except the owner
//   thread itself (a call from there would wait for itself). They never hold
//   a lock while the work runs.
// - post() never blocks; call() blocks its caller at most for its
//   `timeout`, which includes opening the connection; stop() at most for
//   its own.
// - A task owns what it captured: one whose caller stopped waiting still
//   runs to its end. Tasks still queued when the thread ends are dropped
//   without running (their callers then answer nothing at once).
// - The thread starts with the first post() or call() (or launch()), and
//   again with the next one after it ended on a lost connection or a failed
//   opening. Every exception is caught on the thread and logged.
// - A thread that does not stop in time is left to finish on its own; what
//   it uses is shared with it, so nothing it touches is freed under it.
class OwnerThread {
public:
    OwnerThread(OwnerThreadName name, ConnectionFactory open);
    // Stops the thread, bounded as stop(2 s).
    ~OwnerThread();

    OwnerThread(OwnerThread const&) = delete;
    OwnerThread& operator=(OwnerThread const&) = delete;

    // Starts the thread when it is not running; never blocks. The system's
    // error text when the thread cannot be made.
    Result<void, std::string> launch();
    // Blocks at most `timeout` for the opening: true when the connection is
    // open, false when it could not be, nothing while it is still opening
    // (or nothing was launched).
    std::optional<bool> wait_open(std::chrono::milliseconds timeout);
    // Whether the thread runs with its connection open.
    bool running();

    // Queues `task` for the owner thread, starting the thread when needed.
    // False when the thread cannot run it (it could not be started, or its
    // connection could not be opened).
    bool post(std::function<void(OwnedConnection&)> task);

    // Asks the thread to end and waits at most `timeout`. True when it ended
    // (its connection is then closed).
    bool stop(std::chrono::milliseconds timeout);

    // Logs one line with the thread's tag.
    void log(std::string const& text) const;

    struct State;

private:
    Result<void, std::string> launch_locked();
    std::shared_ptr<State> current_state();

    OwnerThreadName const m_name;
    ConnectionFactory const m_open;
    // Guards m_state, which a new thread replaces after one ended.
    std::mutex m_owner_mutex;
    std::shared_ptr<State> m_state;
};

// An owner thread whose tasks see their connection as `Connection`.
template<typename Connection>
class TypedOwnerThread {
public:
    // `open` answers a Connection (a subclass of OwnedConnection), or nothing.
    TypedOwnerThread(OwnerThreadName name, std::function<std::unique_ptr<Connection>()> open)
        : m_thread(std::move(name), [open = std::move(open)]() -> std::unique_ptr<OwnedConnection> { return open(); })
    {
    }

    Result<void, std::string> launch() { return m_thread.launch(); }
    std::optional<bool> wait_open(std::chrono::milliseconds timeout) { return m_thread.wait_open(timeout); }
    bool running() { return m_thread.running(); }
    bool stop(std::chrono::milliseconds timeout) { return m_thread.stop(timeout); }

    bool post(std::function<void(Connection&)> task)
    {
        return m_thread.post([task = std::move(task)](OwnedConnection& connection) { task(static_cast<Connection&>(connection)); });
    }

    // Runs `work` on the owner thread and waits at most `timeout` for its
    // answer; nothing when it did not answer in time, failed, or could not
    // run (each logged).
    template<typename T>
    std::optional<T> call(std::function<T(Connection&)> work, std::chrono::milliseconds timeout)
    {
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> future = promise->get_future();
        // The task alone holds the promise: a task dropped unrun breaks it,
        // and the caller hears at once.
        bool const queued = post([work = std::move(work), promise = std::move(promise)](Connection& connection) {
            try {
                promise->set_value(work(connection));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        if (!queued)
            return std::nullopt;
        if (future.wait_for(timeout) != std::future_status::ready) {
            m_thread.log("did not answer in time");
            return std::nullopt;
        }
        try {
            return future.get();
        } catch (std::future_error const&) {
            m_thread.log("ended before it answered");
        } catch (std::exception const& error) {
            m_thread.log(std::string("failed: ") + error.what());
        } catch (...) {
            m_thread.log("failed with an unknown exception");
        }
        return std::nullopt;
    }

private:
    OwnerThread m_thread;
};

}
