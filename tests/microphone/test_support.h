#pragma once

#include "app/app_handle.h"
#include "fake_audio_backend.h"
#include "support/recording_app.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrelin::testing_audio {

using namespace std::chrono_literals;

using RecordingApp = test::RecordingApp;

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
