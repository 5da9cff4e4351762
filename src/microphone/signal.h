#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "audio/speech_meter.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tovrelin {

inline constexpr std::chrono::milliseconds signal_period { 250 };

// The "tovrelin-signal" threads of metered captures. Nobody stops them: each
// ends at its first tick after its meter is gone (the capture's stream was
// released). They are detached, so they reach the application handle only
// through the tracker's shared record: once the tracker is closed (at the
// latest when it goes) no thread touches the handle again, even one that is
// still running.
class SignalThreads {
public:
    SignalThreads();
    ~SignalThreads();
    SignalThreads(SignalThreads const&) = delete;
    SignalThreads& operator=(SignalThreads const&) = delete;

    // Starts a detached thread emitting `dictation-signal` every 250 ms from
    // the meter while it exists; with a test buffer, empties that buffer at
    // every tick. False when the thread cannot be created.
    bool start(AppHandle& app, std::weak_ptr<audio::SpeechMeter> meter, std::shared_ptr<SharedCaptureBuffer> test_buffer);

    // True once no signal thread runs; waits up to `timeout`. Any thread.
    bool wait_idle(std::chrono::milliseconds timeout);
    int running() const;

    // From now on no signal thread emits; waits for an emission in progress.
    // Call it before the application handle goes. Any thread.
    void close();

    // What the tracker shares with its threads.
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        // Set by close(); the threads emit only while it is false, under the mutex.
        bool closed = false;
    };

private:
    std::shared_ptr<Shared> m_shared;
};

}
