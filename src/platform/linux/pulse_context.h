#pragma once

#include "app/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace tovrelin::platform::pulse {

// One connection to the PulseAudio server (or PipeWire's Pulse server): a
// threaded main loop, named "tovrelin-pulse", and a context on it. Library
// callbacks run on the loop's thread under the loop lock; every other use of
// the context must hold the lock (`Lock`). Every wait is bounded.
class PulseContext {
public:
    // Connects without spawning a server; blocks up to `timeout`.
    static Result<std::shared_ptr<PulseContext>, std::string> connect(std::chrono::milliseconds timeout);
    ~PulseContext();
    PulseContext(PulseContext const&) = delete;
    PulseContext& operator=(PulseContext const&) = delete;

    class Lock {
    public:
        explicit Lock(PulseContext& owner);
        ~Lock();
        Lock(Lock const&) = delete;
        Lock& operator=(Lock const&) = delete;

    private:
        PulseContext& m_owner;
    };

    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }

    // With the lock held (not on the loop thread): waits until `done` holds,
    // the context fails or `timeout` passes; true when `done` holds.
    bool wait_until(std::function<bool()> const& done, std::chrono::milliseconds timeout);
    // Runs `operation` (started under the lock) to its end: waits for `done`
    // and cancels the operation when it does not finish in time, so its
    // callback never runs afterwards. Takes over the operation reference.
    bool finish(pa_operation* operation, std::function<bool()> const& done, std::chrono::milliseconds timeout);

    // Wakes a waiter; for callbacks on the loop thread.
    void signal();
    // The library's text for the context's last error.
    std::string last_error() const;
    bool usable() const;

private:
    PulseContext() = default;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
};

// How long one exchange with the server may take before it counts as stuck.
inline constexpr std::chrono::milliseconds server_timeout { 3000 };

}
