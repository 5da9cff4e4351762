/*
 * Implements the recording handle with one mutex over the event list and one condition variable.
 * emit appends an event and wakes every waiter. The readers return copies, so a test can look at
 * the events while other threads keep emitting.
 */
#include "support/recording_app.h"

namespace tovrelin::test {

void RecordingApp::emit(std::string_view event, Json const& payload)
{
    std::lock_guard lock(m_mutex);
    // The time is taken under the lock, so the order of the vector matches the order of the
    // arrival times.
    m_events.push_back(Event { std::string(event), payload, std::chrono::steady_clock::now() });
    m_changed.notify_all();
}

std::vector<RecordingApp::Event> RecordingApp::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<RecordingApp::Event> RecordingApp::named(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Event> out;
    for (auto const& event : m_events) {
        if (event.name == name)
            out.push_back(event);
    }
    return out;
}

std::size_t RecordingApp::count() const
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

std::vector<std::string> RecordingApp::payload_texts() const
{
    std::vector<std::string> texts;
    // events() returns a copy, so the texts are built without holding the lock.
    for (auto const& event : events())
        texts.push_back(event.name + " " + event.payload.dump());
    return texts;
}

bool RecordingApp::wait_for(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // On each wake the predicate counts that name's events again from the start; it returns false
    // if the timeout passes first.
    return m_changed.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (auto const& event : m_events)
            seen += event.name == name;
        return seen >= count;
    });
}

bool RecordingApp::wait_beyond(std::size_t seen, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_events.size() > seen; });
}

}
