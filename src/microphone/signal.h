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
// released). They are detached; the tracker only lets the owner of the
// application handle wait, bounded, for the last one before it goes away.
class SignalThreads {
public:
    SignalThreads();

    // Starts a detached thread emitting `dictation-signal` every 250 ms from
    // the meter while it exists; with a test buffer, empties that buffer at
    // every tick. False when the thread cannot be created.
    bool start(AppHandle& app, std::weak_ptr<audio::SpeechMeter> meter, std::shared_ptr<SharedCaptureBuffer> test_buffer);

    // True once no signal thread runs; waits up to `timeout`. Any thread.
    bool wait_idle(std::chrono::milliseconds timeout);
    int running() const;

    struct Count {
        mutable std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };

private:
    std::shared_ptr<Count> m_count;
};

}
