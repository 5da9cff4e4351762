/*
 * Runs one connection on a dedicated thread that shares a State with its OwnerThread.
 * launch_locked creates the State and an eventfd, then starts the thread. The thread opens the
 * connection through the factory, moves the phase from Opening to Open, or to Ended on failure,
 * and loops in serve: it takes queued tasks under the mutex, runs them unlocked, then polls the
 * eventfd together with the connection's descriptors. post queues a task and writes the eventfd.
 * stop sets stop_requested, wakes the thread and waits on the condition variable for Ended, then
 * joins or detaches. m_owner_mutex serialises launching, replacing and stopping the State.
 */
#include "platform/linux/owner_thread.h"
#include "platform/linux/system_error_text.h"

#include "app/log.h"
#include "platform/thread_name.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tovrelin::platform::linux_owner {

using Task = std::function<void(OwnedConnection&)>;

// Shared by the owner and its thread; the thread keeps it alive, so an owner
// that stops waiting for it leaves nothing dangling.
struct OwnerThread::State {
    // Phase only moves forward: Opening to Open after a successful open, and Ended when the
    // thread's lambda finishes. A failed open goes straight from Opening to Ended.
    enum class Phase {
        Opening = 1,
        Open,
        Ended,
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    Phase phase = Phase::Opening;
    // Valid once phase has left Opening. wait_open reports it from then on, including after the
    // thread has ended.
    bool opened = false;
    bool stop_requested = false;
    std::jthread thread;
    // Written to hand over a task or a stop; read (and so reset) by the thread.
    int wake = -1;

    ~State()
    {
        if (wake >= 0)
            ::close(wake);
    }

    void wake_up()
    {
        // An eventfd adds each write to its counter, so several wake-ups before one read collapse
        // into a single readable event. Because the descriptor is nonblocking, a write on a full
        // counter fails instead of blocking.
        std::uint64_t one = 1;
        // A full counter already holds a wake-up; nothing else can fail here.
        [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    }
};

namespace {

using State = OwnerThread::State;

void log_for(OwnerThreadName const& name, std::string const& text)
{
    log_line(name.log_tag, name.subject + " " + text);
}

// The loop: run what was handed over, then wait on the connection and the
// queue together.
void serve(State& state, OwnedConnection& connection, OwnerThreadName const& name)
{
    std::vector<pollfd> fds;
    for (;;) {
        // The queue is swapped out under the lock so tasks run without holding the mutex. A post
        // made during the run lands in the fresh queue and wakes the next poll. Stop is checked
        // first: once it is requested, queued tasks are not run here and are dropped when the
        // thread ends.
        std::deque<Task> tasks;
        bool stop = false;
        {
            std::lock_guard lock(state.mutex);
            stop = state.stop_requested;
            if (!stop)
                tasks.swap(state.tasks);
        }
        if (stop) {
            connection.stopping();
            return;
        }
        for (auto& task : tasks)
            task(connection);
        tasks.clear();

        // The eventfd always sits at index 0 and prepare appends after it, which is why dispatch
        // receives subspan(1).
        fds.assign(1, pollfd { state.wake, POLLIN, 0 });
        int const timeout_ms = connection.prepare(fds);
        if (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
            if (errno == EINTR)
                continue;
            log_for(name, "cannot wait: poll: " + posix::system_error_text(errno));
            return;
        }
        // Reading resets the counter. Without this read the eventfd would stay readable and every
        // later poll would return at once.
        if (fds[0].revents) {
            std::uint64_t count;
            [[maybe_unused]] auto got = ::read(state.wake, &count, sizeof count);
        }
        if (!connection.dispatch(std::span<pollfd const>(fds).subspan(1))) {
            log_for(name, "lost its connection");
            return;
        }
    }
}

void run(State& state, OwnerThreadName const& name, ConnectionFactory const& open)
{
    set_current_thread_name(name.thread);
    std::unique_ptr<OwnedConnection> connection;
    try {
        connection = open();
    } catch (std::exception const& error) {
        log_for(name, std::string("could not open its connection: ") + error.what());
    } catch (...) {
        log_for(name, "could not open its connection");
    }
    {
        std::lock_guard lock(state.mutex);
        // The result is published under the lock and waiters are woken after it is released.
        // wait_open's predicate then sees a phase other than Opening.
        state.opened = connection != nullptr;
        if (connection)
            state.phase = State::Phase::Open;
    }
    state.changed.notify_all();
    if (!connection)
        return;
    try {
        serve(state, *connection, name);
    } catch (std::exception const& error) {
        log_for(name, std::string("failed: ") + error.what());
    } catch (...) {
        log_for(name, "failed with an unknown exception");
    }
    // The connection is destroyed here, on the owner thread, and an exception from its destructor
    // is only logged.
    try {
        connection.reset();
    } catch (...) {
        log_for(name, "failed while closing its connection");
    }
}

}

OwnerThread::OwnerThread(OwnerThreadName name, ConnectionFactory open)
    : m_name(std::move(name))
    , m_open(std::move(open))
{
}

OwnerThread::~OwnerThread() { stop(std::chrono::seconds(2)); }

void OwnerThread::log(std::string const& text) const { log_for(m_name, text); }

Result<void, std::string> OwnerThread::launch()
{
    std::lock_guard owner_lock(m_owner_mutex);
    return launch_locked();
}

Result<void, std::string> OwnerThread::launch_locked()
{
    // A State that is still Opening or Open is reused, so launching again while running does
    // nothing.
    if (m_state) {
        std::unique_lock lock(m_state->mutex);
        if (m_state->phase != State::Phase::Ended)
            return {};
        lock.unlock();
        // It ended on its own (a lost connection, a failed opening): its
        // thread has nothing left to do.
        m_state->thread.join();
        m_state.reset();
    }
    auto state = std::make_shared<State>();
    // EFD_NONBLOCK keeps wake_up from ever blocking, and EFD_CLOEXEC keeps the descriptor out of
    // spawned programs.
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0)
        return "eventfd: " + posix::system_error_text(errno);
    try {
        // The thread holds the state too: an owner that stops waiting for it
        // leaves it what it uses.
        state->thread = std::jthread([state, name = m_name, open = m_open]() {
            try {
                run(*state, name, open);
            } catch (...) {
                log_for(name, "failed with an unknown exception");
            }
            std::deque<Task> dropped;
            {
                std::lock_guard lock(state->mutex);
                state->phase = State::Phase::Ended;
                dropped.swap(state->tasks);
            }
            state->changed.notify_all();
            // Dropped outside the lock: a caller waiting for one hears at once.
            dropped.clear();
        });
    } catch (std::system_error const& error) {
        // The jthread constructor throws system_error when no thread can be created. The new State
        // is then dropped and m_state stays empty.
        return std::string(error.what());
    }
    m_state = std::move(state);
    return {};
}

std::shared_ptr<OwnerThread::State> OwnerThread::current_state()
{
    std::lock_guard owner_lock(m_owner_mutex);
    return m_state;
}

// Returns nothing when there is no State, or when the timeout passed while the connection was
// still opening. A thread that failed to open keeps answering false until a later post or launch
// replaces its State.
std::optional<bool> OwnerThread::wait_open(std::chrono::milliseconds timeout)
{
    auto state = current_state();
    if (!state)
        return std::nullopt;
    std::unique_lock lock(state->mutex);
    state->changed.wait_for(lock, timeout, [&] { return state->phase != State::Phase::Opening; });
    if (state->phase == State::Phase::Opening)
        return std::nullopt;
    return state->opened;
}

bool OwnerThread::running()
{
    auto state = current_state();
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    return state->phase == State::Phase::Open;
}

// The thread is launched under the owner mutex and the task is queued under the state mutex. The
// Ended check catches a thread that ended in between. A task posted while the connection is still
// opening runs after a successful open, or is dropped if the open fails.
bool OwnerThread::post(std::function<void(OwnedConnection&)> task)
{
    std::shared_ptr<State> state;
    {
        std::lock_guard owner_lock(m_owner_mutex);
        if (auto launched = launch_locked(); !launched) {
            log("could not start: " + launched.error());
            return false;
        }
        state = m_state;
    }
    {
        std::lock_guard lock(state->mutex);
        if (state->phase == State::Phase::Ended)
            return false;
        state->tasks.push_back(std::move(task));
    }
    // The wake-up is sent after the lock is released, so the woken thread does not immediately
    // block on the mutex.
    state->wake_up();
    return true;
}

// The owner mutex is held for the whole wait, so any post or launch made meanwhile waits until
// stop returns and cannot start a second thread.
bool OwnerThread::stop(std::chrono::milliseconds timeout)
{
    std::lock_guard owner_lock(m_owner_mutex);
    if (!m_state)
        return true;
    std::unique_lock lock(m_state->mutex);
    m_state->stop_requested = true;
    lock.unlock();
    m_state->wake_up();
    lock.lock();
    bool const ended = m_state->changed.wait_for(lock, timeout, [&] { return m_state->phase == State::Phase::Ended; });
    lock.unlock();
    if (ended) {
        m_state->thread.join();
        m_state.reset();
        return true;
    }
    log("did not stop in time and is left to finish");
    // The thread holds its own shared_ptr to the State, so resetting m_state here leaves the State
    // alive until the detached thread finishes.
    m_state->thread.detach();
    m_state.reset();
    return false;
}

}
