#pragma once

#include "app/app_handle.h"
#include "fake_audio_backend.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrelin::testing_audio {

using namespace std::chrono_literals;

// Records every event with its arrival time.
class RecordingApp final : public AppHandle {
public:
    struct Event {
        std::string name;
        Json payload;
        std::chrono::steady_clock::time_point at;
    };

    void emit(std::string_view event, Json const& payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(Event { std::string(event), payload, std::chrono::steady_clock::now() });
        m_changed.notify_all();
    }

    std::vector<Event> named(std::string const& name) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Event> out;
        for (auto const& e : m_events)
            if (e.name == name)
                out.push_back(e);
        return out;
    }

    // Waits until `count` events of that name arrived; false on time-out.
    bool wait_for(std::string const& name, std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (auto const& e : m_events)
                n += e.name == name;
            return n >= count;
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Delivers a block every 10 ms to whatever stream runs, like a device would.
class Feeder {
public:
    template<typename T>
    Feeder(std::shared_ptr<FakeServer> server, std::vector<T> block)
        : m_thread([server = std::move(server), block = std::move(block)](std::stop_token stop) {
            while (!stop.stop_requested()) {
                server->deliver(block);
                std::this_thread::sleep_for(10ms);
            }
        })
    {
    }

private:
    std::jthread m_thread;
};

// Polls `condition` every 5 ms until it holds or `timeout` passes.
template<typename F>
bool eventually(F&& condition, std::chrono::milliseconds timeout = 5s)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}
