#pragma once

#include "app/app_handle.h"
#include "app/json.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::test {

// The application handle of native tests: records every event with its
// arrival time and lets a test wait for events. Any thread.
class RecordingApp final : public AppHandle {
public:
    struct Event {
        std::string name;
        Json payload;
        std::chrono::steady_clock::time_point at;
    };

    void emit(std::string_view event, Json const& payload) override;

    std::vector<Event> events() const;
    std::vector<Event> named(std::string_view name) const;
    std::size_t count() const;
    // "name payload" of each event, in order.
    std::vector<std::string> payload_texts() const;

    // Waits until `count` events of that name arrived; false on time-out.
    bool wait_for(std::string_view name, std::size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Waits until more than `seen` events of any name arrived; false on time-out.
    bool wait_beyond(std::size_t seen, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
};

}
