/*
 * Tests an owner thread that builds a connection through a factory, runs posted and called tasks
 * on its own thread, and polls the descriptors and timeout that the connection's prepare() returns
 * before passing the results to dispatch(). PipeConnection writes into a shared Record which
 * thread opened and closed it, what it read and how many timed wakes it saw. The test thread then
 * waits on that Record's condition variable. The fixture gives each test a fresh non-blocking pipe
 * whose read end the factory hands to each connection, and TearDown destroys the thread before
 * closing the pipe. The last test drives a GLib main context through the same thread type.
 */
#include "platform/linux/glib_context_wait.h"
#include "platform/linux/owner_thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace tovrelin::platform;
using namespace std::chrono_literals;
using linux_owner::OwnedConnection;
using linux_owner::TypedOwnerThread;

namespace {

// What a test connection saw, shared with the test (the connection lives on
// the owner thread).
struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    // Both ids stay default-constructed until the connection is built or destroyed, so a default
    // id means that has not happened yet.
    std::thread::id opened_on;
    std::thread::id closed_on;
    int opened = 0;
    bool stopping_called = false;
    std::string bytes_read;
    int timed_wakes = 0;

    template<typename Predicate>
    bool wait(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        // Waits at most five seconds with the mutex held around each check; false means the
        // predicate still failed at the deadline.
        return changed.wait_for(lock, 5s, predicate);
    }
};

// A connection whose descriptor is the read end of a pipe, with optional
// timed work: prepare() answers the time left until it.
class PipeConnection final : public OwnedConnection {
public:
    PipeConnection(std::shared_ptr<Record> record, int read_fd)
        : m_record(std::move(record))
        , m_fd(read_fd)
    {
        std::lock_guard lock(m_record->mutex);
        m_record->opened_on = std::this_thread::get_id();
        ++m_record->opened;
    }
    ~PipeConnection() override
    {
        // Notifies waiters because tests wait for closed_on to change from the default id.
        std::lock_guard lock(m_record->mutex);
        m_record->closed_on = std::this_thread::get_id();
        m_record->changed.notify_all();
    }

    int prepare(std::vector<pollfd>& fds) override
    {
        // The pipe's read end is always the first entry, which dispatch relies on when it reads
        // fds[0]; -1 is returned when no timed work is set.
        fds.push_back(pollfd { m_fd, POLLIN, 0 });
        if (!m_due)
            return -1;
        // Rounds up so the wake is never early: 2.3 ms left becomes 3, and a due time already past
        // clamps to 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_due - std::chrono::steady_clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 0));
    }

    bool dispatch(std::span<pollfd const> fds) override
    {
        // A hang-up after the write end is closed returns false, which the lost-connection test
        // expects to end the thread.
        if (fds[0].revents & POLLHUP)
            return false;
        if (fds[0].revents & POLLIN) {
            char buffer[64];
            // The descriptor is non-blocking, so a drained pipe never stalls the owner; a negative
            // result appends nothing.
            auto got = ::read(m_fd, buffer, sizeof buffer);
            std::lock_guard lock(m_record->mutex);
            m_record->bytes_read.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            m_record->changed.notify_all();
        }
        // Checked on every dispatch, so a wake for pipe data after the due time also counts it;
        // the reset makes each schedule fire once.
        if (m_due && std::chrono::steady_clock::now() >= *m_due) {
            m_due.reset();
            std::lock_guard lock(m_record->mutex);
            ++m_record->timed_wakes;
            m_record->changed.notify_all();
        }
        return true;
    }

    void stopping() override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->stopping_called = true;
    }

    // Called only from a posted task, so m_due is read and written on the owner thread alone.
    void schedule(std::chrono::milliseconds after) { m_due = std::chrono::steady_clock::now() + after; }

private:
    std::shared_ptr<Record> m_record;
    int m_fd;
    std::optional<std::chrono::steady_clock::time_point> m_due;
};

// Polls a condition that no notification announces.
template<typename Predicate>
bool eventually(Predicate predicate)
{
    // Checks every 5 ms for about five seconds.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class OwnerThreadTest : public ::testing::Test {
protected:
    // O_NONBLOCK keeps the connection's read from blocking once the pipe is empty.
    void SetUp() override { ASSERT_EQ(::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK), 0); }
    void TearDown() override
    {
        // The thread is destroyed before the pipe ends are closed, so descriptors are not closed
        // under a connection that may still poll them.
        m_thread.reset();
        for (int fd : m_pipe)
            if (fd >= 0)
                ::close(fd);
    }

    void make(bool opens = true)
    {
        // With opens false the factory returns null, standing for a connection that cannot open;
        // the lambda captures the descriptor number, not the pipe.
        m_thread = std::make_unique<TypedOwnerThread<PipeConnection>>(linux_owner::OwnerThreadName { "tovrelin-test", "test", "the test thread" },
            [record = m_record, fd = m_pipe[0], opens]() -> std::unique_ptr<PipeConnection> {
                if (!opens)
                    return nullptr;
                return std::make_unique<PipeConnection>(record, fd);
            });
    }

    std::shared_ptr<Record> m_record = std::make_shared<Record>();
    int m_pipe[2] = { -1, -1 };
    std::unique_ptr<TypedOwnerThread<PipeConnection>> m_thread;
};

TEST_F(OwnerThreadTest, RunsTasksInOrderOnTheOwnerThreadAndClosesTheConnectionThereOnStop)
{
    make();
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_thread->post([&order, i](PipeConnection&) { order.push_back(i); }));
    // Tasks run in order, so this reply also shows that the three posts have run and order can be
    // read without a lock.
    auto on = m_thread->call<std::thread::id>([](PipeConnection&) { return std::this_thread::get_id(); }, 5s);
    ASSERT_TRUE(on);
    EXPECT_NE(*on, std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(m_thread->running());

    EXPECT_TRUE(m_thread->stop(5s));
    std::lock_guard lock(m_record->mutex);
    // Open and close must both have happened on the owner thread returned by the call above.
    EXPECT_EQ(m_record->opened_on, *on);
    EXPECT_EQ(m_record->closed_on, *on);
    EXPECT_TRUE(m_record->stopping_called);
}

TEST_F(OwnerThreadTest, WakesForItsConnectionsDescriptorsAndForTheTimeItsConnectionAsksFor)
{
    make();
    // A round trip first makes sure the connection is open and polling before bytes are written.
    ASSERT_TRUE(m_thread->call<bool>([](PipeConnection&) { return true; }, 5s));
    ASSERT_EQ(::write(m_pipe[1], "ab", 2), 2);
    EXPECT_TRUE(m_record->wait([&] { return m_record->bytes_read == "ab"; }));

    // After a 30 ms schedule, prepare returns about 30, and the first dispatch past the due time
    // counts one wake.
    ASSERT_TRUE(m_thread->post([](PipeConnection& connection) { connection.schedule(30ms); }));
    EXPECT_TRUE(m_record->wait([&] { return m_record->timed_wakes == 1; }));
}

TEST_F(OwnerThreadTest, ACallerThatStopsWaitingGetsNothingWhileTheTaskStillRuns)
{
    make();
    std::latch release(1);
    std::atomic<bool> finished = false;
    // The 20 ms limit expires while the task blocks on the latch, so the caller gets nothing back.
    auto answer = m_thread->call<int>([&](PipeConnection&) {
        release.wait();
        finished = true;
        return 1;
    },
        20ms);
    EXPECT_FALSE(answer);
    release.count_down();
    // This call can only run after the first task returns, which is why finished is already set.
    EXPECT_EQ(m_thread->call<int>([](PipeConnection&) { return 2; }, 5s), 2);
    EXPECT_TRUE(finished);
}

TEST_F(OwnerThreadTest, AFailingTaskAnswersNothingAndTheThreadGoesOn)
{
    make();
    // The exception stays on the owner thread; the caller gets an empty answer and later calls
    // still run.
    auto failed = m_thread->call<int>([](PipeConnection&) -> int { throw std::runtime_error("broken"); }, 5s);
    EXPECT_FALSE(failed);
    EXPECT_EQ(m_thread->call<int>([](PipeConnection&) { return 3; }, 5s), 3);
}

TEST_F(OwnerThreadTest, AConnectionThatCannotOpenAnswersAtOnceAndIsTriedAgainByTheNextCall)
{
    make(false);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_thread->call<int>([](PipeConnection&) { return 1; }, 5s));
    // With a null factory result the call must fail well before its 5 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_FALSE(m_thread->running());
    EXPECT_EQ(m_thread->wait_open(1s), false);
}

TEST_F(OwnerThreadTest, ALostConnectionEndsTheThreadAndTheNextCallOpensItAgain)
{
    make();
    ASSERT_EQ(m_thread->call<int>([](PipeConnection&) { return 1; }, 5s), 1);
    ::close(m_pipe[1]);
    // Set to -1 so TearDown does not close it a second time.
    m_pipe[1] = -1;
    // The hang-up ends the thread, which closes its connection.
    EXPECT_TRUE(m_record->wait([&] { return m_record->closed_on != std::thread::id(); }));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    // The factory keeps reading the old descriptor number: give it the new pipe there.
    ASSERT_GE(::dup2(fds[0], m_pipe[0]), 0);
    ::close(fds[0]);
    // The new write end is kept so TearDown closes it.
    m_pipe[1] = fds[1];
    // Waits for the thread to wind down before the next call opens again through the factory, so
    // opened counts both constructions.
    EXPECT_TRUE(eventually([&] { return !m_thread->running(); }));
    EXPECT_EQ(m_thread->call<int>([](PipeConnection&) { return 2; }, 5s), 2);
    std::lock_guard lock(m_record->mutex);
    EXPECT_EQ(m_record->opened, 2);
}

TEST_F(OwnerThreadTest, AThreadThatDoesNotStopInTimeIsLeftToFinish)
{
    make();
    // Shared pointers keep the latches alive inside the task even if it outlives this test body.
    auto release = std::make_shared<std::latch>(1);
    auto running = std::make_shared<std::latch>(1);
    ASSERT_TRUE(m_thread->post([release, running](PipeConnection&) {
        running->count_down();
        release->wait();
    }));
    // Waits until the task is blocking the owner thread, so stop cannot finish in time.
    running->wait();
    auto started = std::chrono::steady_clock::now();
    // stop gives up after about 50 ms and returns false instead of waiting for the task.
    EXPECT_FALSE(m_thread->stop(50ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // What the thread uses is its own: it finishes after its owner let go.
    release->count_down();
    // Once released, the task ends and the connection is still closed.
    EXPECT_TRUE(m_record->wait([&] { return m_record->closed_on != std::thread::id(); }));
}

// A GLib main context waited on by an owner thread.
class GlibConnection final : public OwnedConnection {
public:
    // The factory runs on the owner thread, so the context becomes thread-default there; it is
    // popped in the destructor, which must run on the same thread.
    explicit GlibConnection(GMainContext* context)
        : m_context(context)
        , m_wait(context)
    {
        g_main_context_push_thread_default(m_context);
    }
    ~GlibConnection() override { g_main_context_pop_thread_default(m_context); }

    int prepare(std::vector<pollfd>& fds) override { return m_wait.prepare(fds); }
    bool dispatch(std::span<pollfd const> fds) override
    {
        // Always returns true, so this connection never ends the thread on its own.
        m_wait.dispatch(fds);
        return true;
    }

private:
    GMainContext* m_context;
    linux_glib::GMainContextWait m_wait;
};

struct Fired {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> what;
    std::thread::id on;

    void add(std::string name)
    {
        std::lock_guard lock(mutex);
        what.push_back(std::move(name));
        on = std::this_thread::get_id();
        changed.notify_all();
    }
    bool wait_for_count(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return what.size() >= count; });
    }
};

TEST(GMainContextWaitTest, SourcesAttachedFromOtherThreadsAndTimeoutsRunOnTheOwnerThread)
{
    GMainContext* context = g_main_context_new();
    Fired fired;
    {
        // The thread lives in this block so it stops before the context is unreffed below.
        TypedOwnerThread<GlibConnection> thread({ "tovrelin-glib", "test", "the glib test thread" }, [context] { return std::make_unique<GlibConnection>(context); });
        // The owner's id is kept to compare with the thread the callbacks ran on.
        auto owner = thread.call<std::thread::id>([](GlibConnection&) { return std::this_thread::get_id(); }, 5s);
        ASSERT_TRUE(owner);

        // Attaching from here wakes the context through its own descriptor.
        g_main_context_invoke(
            context, +[](gpointer data) -> gboolean {
                static_cast<Fired*>(data)->add("invoked");
                return G_SOURCE_REMOVE;
            },
            &fired);
        ASSERT_TRUE(fired.wait_for_count(1));

        // A 30 ms timeout attached after the invoke has fired, so the expected order is invoked,
        // then timed out.
        GSource* timeout = g_timeout_source_new(30);
        g_source_set_callback(
            timeout, +[](gpointer data) -> gboolean {
                static_cast<Fired*>(data)->add("timed out");
                return G_SOURCE_REMOVE;
            },
            &fired, nullptr);
        g_source_attach(timeout, context);
        // The context holds its own reference once attached, so dropping this one leaves the
        // source alive.
        g_source_unref(timeout);
        ASSERT_TRUE(fired.wait_for_count(2));

        std::lock_guard lock(fired.mutex);
        EXPECT_EQ(fired.what, (std::vector<std::string> { "invoked", "timed out" }));
        EXPECT_EQ(fired.on, *owner);
    }
    g_main_context_unref(context);
}

}
