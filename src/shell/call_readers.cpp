/*
 * Runs each call's read on worker threads and replays the results on the routing thread in the
 * order each window issued them. read() gives the call its window's next ticket. The worker turns
 * the read, or failed if the read throws, into a closure and posts it back to hand_back. hand_back
 * holds that closure until every earlier ticket of the same window has run.
 */
#include "shell/call_readers.h"

#include <utility>

namespace tovrelin::shell {

CallReaders::CallReaders(std::size_t threads, PostBack post_back)
    : m_post_back(std::move(post_back))
    , m_threads("tovrelin-calls", threads)
{
}

void CallReaders::read(std::string const& window, std::function<std::function<void()>()> read, std::function<void()> failed)
{
    // Tickets count from zero per window; operator[] creates the window's entry on its first call.
    std::uint64_t const ticket = m_windows[window].issued++;
    m_threads.post([this, window = std::string(window), ticket, read = std::move(read), failed = std::move(failed)]() mutable {
        std::function<void()> route;
        try {
            route = read();
        } catch (...) {
            route = std::move(failed);
        }
        m_post_back([this, window = std::move(window), ticket, route = std::move(route)]() mutable {
            hand_back(window, ticket, std::move(route));
        });
    });
}

void CallReaders::hand_back(std::string const& window, std::uint64_t ticket, std::function<void()> route)
{
    auto found = m_windows.find(window);
    if (found == m_windows.end())
        return;
    Window& calls = found->second;
    calls.ready.emplace(ticket, std::move(route));
    // Releases the longest contiguous run starting at handed_back: with tickets 0 and 2 parked, 0
    // runs and 2 waits until 1 arrives.
    while (!calls.ready.empty() && calls.ready.begin()->first == calls.handed_back) {
        std::function<void()> next = std::move(calls.ready.begin()->second);
        calls.ready.erase(calls.ready.begin());
        ++calls.handed_back;
        if (next)
            next();
    }
    // Once every issued ticket has run, the entry is dropped, so the window's next call starts
    // again at ticket 0.
    if (calls.ready.empty() && calls.handed_back == calls.issued)
        m_windows.erase(found);
}

}
