/*
 * Scripts a sound server for the microphone tests. FakeBackend connects to a FakeConnection, and
 * both hold the same FakeServer through a shared_ptr. The connection enumerates devices, answers
 * configs and builds FakeStream objects; a started stream registers its callbacks as running, so
 * the test thread can deliver blocks or errors to it. Every access goes through the server mutex,
 * and the changes waiters watch for (a stream starting or going away, a held start being released)
 * notify the condition variable.
 */
#pragma once

// A sound server the tests script: device lists per enumeration, formats,
// failures at each step, a start that hangs, and a stream whose blocks the
// test delivers on its own thread (standing for the audio thread).
#include "platform/audio_capture.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::testing_audio {

struct FakeServer {
    std::mutex mutex;
    std::condition_variable changed;

    std::optional<std::string> connect_error;
    // Each enumeration takes the front list while more than one is queued;
    // the last one stays.
    std::deque<std::vector<platform::AudioInputDevice>> enumerations { {} };
    std::optional<std::string> enumeration_error;
    std::optional<platform::AudioInputDevice> default_device;
    std::map<std::string, platform::AudioStreamConfig> configs;
    std::optional<std::string> build_error;
    std::optional<std::string> start_error;
    // start_hangs and release_hangs both wait on release_start, which unblock_start sets.
    bool start_hangs = false;
    bool release_start = false;
    bool release_hangs = false; // the stream's release blocks until unblock_start()

    // Counts every enumeration call, failed ones included.
    int enumeration_count = 0;
    std::optional<std::string> opened_device;
    platform::AudioInputCallbacks* running = nullptr; // the started stream's callbacks
    // Raised by each FakeStream constructor and lowered by its destructor.
    int streams_alive = 0;

    platform::AudioStreamConfig config_for(std::string const& id)
    {
        auto found = configs.find(id);
        // Ids without a scripted config get 16000 Hz, one channel and 16-bit signed samples.
        return found != configs.end() ? found->second : platform::AudioStreamConfig { 16000, 1, platform::SampleFormat::I16 };
    }

    // Delivers one block to the running stream, if any; true when delivered.
    template<typename T>
    bool deliver(std::vector<T> const& block)
    {
        // The callback runs under the mutex, so a stream being destroyed cannot clear running
        // during a delivery; a callback that locked this mutex would deadlock.
        std::lock_guard lock(mutex);
        if (!running)
            return false;
        // The callback is chosen by element type at compile time: int16 and uint16 each have their
        // own, and every other type goes to on_f32.
        if constexpr (std::is_same_v<T, std::int16_t>)
            running->on_i16(block);
        else if constexpr (std::is_same_v<T, std::uint16_t>)
            running->on_u16(block);
        else
            running->on_f32(block);
        return true;
    }

    bool fail_stream(std::string const& text)
    {
        std::lock_guard lock(mutex);
        if (!running)
            return false;
        running->on_error(text);
        return true;
    }

    // Returns false if the wait times out before the stream is present or absent as asked.
    bool wait_for_stream(bool present, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return (running != nullptr) == present; });
    }

    bool wait_for_no_stream_alive(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return streams_alive == 0; });
    }

    void unblock_start()
    {
        std::lock_guard lock(mutex);
        release_start = true;
        changed.notify_all();
    }
};

class FakeStream final : public platform::AudioInputStream {
public:
    FakeStream(std::shared_ptr<FakeServer> server, platform::AudioInputCallbacks callbacks)
        : m_server(std::move(server))
        , m_callbacks(std::move(callbacks))
    {
        std::lock_guard lock(m_server->mutex);
        ++m_server->streams_alive;
    }

    ~FakeStream() override
    {
        std::unique_lock lock(m_server->mutex);
        // A held release waits at most 20 s and then carries on; only the stream that is running
        // clears running.
        if (m_server->release_hangs)
            m_server->changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_server->release_start; });
        if (m_server->running == &m_callbacks)
            m_server->running = nullptr;
        --m_server->streams_alive;
        m_server->changed.notify_all();
    }

    Result<void, std::string> start() override
    {
        std::unique_lock lock(m_server->mutex);
        // A held start gives up waiting after 20 s and then carries on as if released.
        if (m_server->start_hangs)
            m_server->changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_server->release_start; });
        if (m_server->start_error)
            return *m_server->start_error;
        m_server->running = &m_callbacks;
        m_server->changed.notify_all();
        return {};
    }

private:
    std::shared_ptr<FakeServer> m_server;
    platform::AudioInputCallbacks m_callbacks;
};

class FakeConnection final : public platform::AudioConnection {
public:
    explicit FakeConnection(std::shared_ptr<FakeServer> server)
        : m_server(std::move(server))
    {
    }

    Result<std::vector<platform::AudioInputDevice>, std::string> input_devices() override
    {
        std::lock_guard lock(m_server->mutex);
        ++m_server->enumeration_count;
        // A failing enumeration neither returns a list nor pops one.
        if (m_server->enumeration_error)
            return *m_server->enumeration_error;
        auto devices = m_server->enumerations.front();
        // The last list is never popped, so later enumerations repeat it.
        if (m_server->enumerations.size() > 1)
            m_server->enumerations.pop_front();
        return devices;
    }

    Result<std::optional<platform::AudioInputDevice>, std::string> default_input_device() override
    {
        std::lock_guard lock(m_server->mutex);
        return m_server->default_device;
    }

    Result<platform::AudioStreamConfig, std::string> default_input_config(platform::AudioInputDevice const& device) override
    {
        std::lock_guard lock(m_server->mutex);
        // The device id is recorded before the vanished check, so a failed open still shows which
        // id was tried.
        m_server->opened_device = device.id;
        if (device.id == "vanished")
            return std::string("no source named vanished");
        return m_server->config_for(device.id);
    }

    Result<std::unique_ptr<platform::AudioInputStream>, std::string> build_input_stream(platform::AudioInputDevice const&, platform::AudioStreamConfig const&, platform::AudioInputCallbacks callbacks) override
    {
        {
            std::lock_guard lock(m_server->mutex);
            if (m_server->build_error)
                return *m_server->build_error;
        }
        // The lock is released before the stream is made, since the FakeStream constructor locks
        // the same mutex.
        return std::unique_ptr<platform::AudioInputStream>(std::make_unique<FakeStream>(m_server, std::move(callbacks)));
    }

private:
    std::shared_ptr<FakeServer> m_server;
};

class FakeBackend final : public platform::AudioBackend {
public:
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();

    Result<std::unique_ptr<platform::AudioConnection>, std::string> connect() override
    {
        {
            std::lock_guard lock(server->mutex);
            if (server->connect_error)
                return *server->connect_error;
        }
        return std::unique_ptr<platform::AudioConnection>(std::make_unique<FakeConnection>(server));
    }
};

}
