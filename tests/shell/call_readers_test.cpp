/*
 * Checks that CallReaders reads call bodies on its own threads and hands the results back through
 * the posting function it is given. Each window's results come back in the order the calls were
 * made, and a slow read in one window does not hold back another window's calls. Each test makes
 * its read() calls from the routing thread and collects, in Routing, what the handed-back
 * callbacks note. It then waits on Routing's condition variable for a count. Each test stops the
 * readers before the routing thread.
 */
#include "shell/call_reader.h"
#include "shell/call_readers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tovrelin;
using namespace tovrelin::shell;
using namespace std::chrono_literals;

namespace {

// The routing thread (the GTK thread in the program) and what it saw handed
// back, in order.
struct Routing {
    WorkQueue thread { "test-routing", 1 };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> handed_back;

    // Called by each handed-back callback. It records under the lock and wakes any waiter so that
    // wait_for_count checks the size again.
    void note(std::string call)
    {
        std::lock_guard lock(mutex);
        handed_back.push_back(std::move(call));
        changed.notify_all();
    }

    // A bound only against a hang: each wait is for calls whose bodies take
    // milliseconds to read.
    bool wait_for_count(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked again on each wakeup, so notes that arrive before the wait
        // starts still count. False means 30 s passed with fewer than count entries.
        return changed.wait_for(lock, 30s, [&] { return handed_back.size() >= count; });
    }

    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        // Returns a copy, so the caller compares it without holding the lock while later notes
        // arrive.
        return handed_back;
    }
};

std::vector<std::uint8_t> text_file_write(std::size_t characters)
{
    // Builds a text-file write whose contents are `characters` copies of 'a'; for example, 3 gives
    // "contents":"aaa". The size sets how much there is to read.
    std::string text = R"({"path":"/tmp/a.txt","contents":")" + std::string(characters, 'a') + "\"}";
    return { text.begin(), text.end() };
}

}

TEST(CallReaders, AnotherWindowsCallPassesABodyStillBeingReadWhileItsOwnWindowWaits)
{
    Routing routing;
    // Three readers, and every handed-back result is posted onto the routing thread.
    CallReaders readers(3, [&](std::function<void()> work) { routing.thread.post(std::move(work)); });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The reads are made from the routing thread, so the order in which they are submitted is
    // fixed before any result can come back.
    routing.thread.post([&] {
        readers.read(
            "main", [&]() -> std::function<void()> {
            // main's first read blocks until release is set. This holds back main's later call but
            // not the overlay's.
            released.wait();
            return [&] { routing.note("main large"); }; }, [] {});
        readers.read(
            "main", [&]() -> std::function<void()> { return [&] { routing.note("main tiny"); }; }, [] {});
        readers.read(
            "overlay", [&]() -> std::function<void()> { return [&] { routing.note("overlay tiny"); }; }, [] {});
    });
    // While main's first read is blocked, only the overlay call can finish.
    ASSERT_TRUE(routing.wait_for_count(1));
    EXPECT_EQ(routing.seen(), std::vector<std::string> { "overlay tiny" }) << "main's tiny call must wait for the call main made before it";
    release.set_value();
    ASSERT_TRUE(routing.wait_for_count(3));
    // Once released, main's two results come back in the order they were submitted.
    EXPECT_EQ(routing.seen(), (std::vector<std::string> { "overlay tiny", "main large", "main tiny" }));
    readers.stop();
    routing.thread.stop();
}

TEST(CallReaders, HandEachWindowsCallsBackInTheOrderMadeWhateverTheirBodiesCost)
{
    Routing routing;
    CallReaders readers(3, [&](std::function<void()> work) { routing.thread.post(std::move(work)); });
    // Real bodies from large to small, so that later calls are read first,
    // and one read that throws: its refusal keeps its place.
    constexpr int calls = 24;
    routing.thread.post([&] {
        for (int i = 0; i < calls; ++i) {
            std::string const name = std::to_string(i);
            readers.read(
                "main",
                [&, i, name, body = text_file_write(std::size_t(calls - i) * 200'000)]() mutable -> std::function<void()> {
                    // A throw from the read step makes the failure callback run instead, and its
                    // note must still land in position 5.
                    if (i == 5)
                        throw std::runtime_error("no memory");
                    auto payload = read_call_payload(BodyKind::Json, std::move(body), false, "write_text_file");
                    // read is true only when the body parsed and its contents kept the full
                    // length, so a shortened body is noted as unread.
                    bool const read = payload && std::get<Json>(*payload)["contents"].get_ref<std::string const&>().size() == std::size_t(calls - i) * 200'000;
                    return [&, name, read] { routing.note(read ? name : name + " unread"); };
                },
                [&, name] { routing.note(name + " failed"); });
        }
    });
    ASSERT_TRUE(routing.wait_for_count(calls));
    std::vector<std::string> expected;
    for (int i = 0; i < calls; ++i)
        expected.push_back(std::to_string(i) + (i == 5 ? " failed" : ""));
    EXPECT_EQ(routing.seen(), expected);
    readers.stop();
    routing.thread.stop();
}
