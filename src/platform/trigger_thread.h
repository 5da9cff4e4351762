#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tovrelin::platform {

// What a trigger thread (hotkeys, mouse buttons, Escape) tells its starter
// once its set-up is done.
struct TriggerStartAnswer {
    enum class Kind {
        Started = 1,
        // The desktop refused the set-up: a hotkey grabbed by another client
        // (`refused_binding` says which), or a missing input extension.
        Refused,
        // No answer within the wait, or the thread ended without answering.
        NoAnswer,
    };
    Kind kind = Kind::NoAnswer;
    std::size_t refused_binding = 0;
    // The desktop's own words for a refusal, for the log and error details.
    std::string detail;
};

// A running trigger thread, owned by the feature that started it. Destroying
// it stops the thread (bounded, as stop()).
class TriggerThread {
public:
    virtual ~TriggerThread() = default;

    // Starter's thread; blocks at most `timeout` for the set-up answer. Asked
    // again, it answers the same.
    virtual TriggerStartAnswer wait_for_start(std::chrono::milliseconds timeout) = 0;

    // Starter's thread. Asks the thread to end and waits at most `timeout`.
    // True when it ended: its grabs and selections are then released. A thread
    // that does not end in time is left to finish on its own.
    virtual bool stop(std::chrono::milliseconds timeout) = 0;
};

}
