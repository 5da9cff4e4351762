#pragma once

#include "app/result.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/trigger_thread.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace tovrelin::platform::linux_x11 {

// What one trigger thread does with its own X connection. Every method runs
// on that thread.
class X11Session {
public:
    virtual ~X11Session() = default;

    // The connection is open and trapped. Answers Started, or Refused after
    // undoing whatever it did.
    virtual TriggerStartAnswer set_up(Display& display, X11ErrorTrap& trap) = 0;
    // One event taken from the queue.
    virtual void handle(Display& display, XEvent& event) = 0;
    // The queue is empty again after one or more events.
    virtual void batch_done(Display&) {}
    // Before the connection closes on a stop: release what set_up took and
    // round-trip, so that the server has let go before the starter goes on.
    virtual void tear_down(Display&, X11ErrorTrap&) {}
};

// Starts an owner thread (owner_thread.h) named `name` that opens its own X
// connection, runs the session's set-up, then blocks on the connection and
// its wake-up descriptor (it never polls on a timer) until stopped. Answers
// the system's error text when the thread or its descriptor cannot be made.
Result<std::unique_ptr<TriggerThread>, std::string> start_x11_trigger_thread(std::string const& name, std::unique_ptr<X11Session> session);

}
