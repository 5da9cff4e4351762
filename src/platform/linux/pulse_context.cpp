/*
 * Owns one PulseAudio threaded main loop and the context connected on it, and provides the bounded
 * waits the other pulse helpers use. connect creates both, starts the loop thread and waits under
 * the loop lock until the context is ready. Library callbacks call signal to wake a thread blocked
 * in wait_until. After each wake, wait_until rechecks its predicate, the context state and a timer
 * deadline. finish wraps wait_until around one operation and cancels the operation on timeout.
 */
#include "platform/linux/pulse_context.h"

#include <pulse/pulseaudio.h>

namespace tovrelin::platform::pulse {

namespace {

// Wakes waiters on every context state change; the waiting loops decide whether the new state
// matters.
void on_context_state(pa_context*, void* userdata)
{
    static_cast<PulseContext*>(userdata)->signal();
}

// Lives on the waiting thread's stack; the timer callback sets `passed` on the loop thread while
// the lock is held.
struct Deadline {
    PulseContext* owner;
    bool passed = false;
};

void on_deadline(pa_mainloop_api*, pa_time_event*, struct timeval const*, void* userdata)
{
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    deadline->owner->signal();
}

}

Result<std::shared_ptr<PulseContext>, std::string> PulseContext::connect(std::chrono::milliseconds timeout)
{
    // Built with new because the constructor is private. Holding it in a shared_ptr from the start
    // means every early return frees the partial state through the destructor, which checks each
    // member.
    std::shared_ptr<PulseContext> self(new PulseContext());
    self->m_mainloop = pa_threaded_mainloop_new();
    if (!self->m_mainloop)
        return std::string("pa_threaded_mainloop_new failed");
    pa_threaded_mainloop_set_name(self->m_mainloop, "tovrelin-pulse");

    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tovrelin");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "ai.tovrelin.desktop");
    self->m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(self->m_mainloop), "Tovrelin", properties);
    pa_proplist_free(properties);
    if (!self->m_context)
        return std::string("pa_context_new failed");
    // The raw pointer stays valid because the destructor clears this callback before releasing the
    // context.
    pa_context_set_state_callback(self->m_context, on_context_state, self.get());

    // A null server means the default one. NOAUTOSPAWN makes the call fail rather than start a
    // server when none is running.
    if (pa_context_connect(self->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return "pa_context_connect: " + self->last_error();
    if (pa_threaded_mainloop_start(self->m_mainloop) < 0)
        return std::string("pa_threaded_mainloop_start failed");
    // Tells the destructor that the loop thread runs, so it must lock and stop the loop.
    self->m_started = true;

    // wait_until requires the loop lock; the lock is held until this function returns.
    Lock lock(*self);
    bool const ready = self->wait_until([&] { return pa_context_get_state(self->m_context) == PA_CONTEXT_READY; }, timeout);
    if (!ready) {
        // Separates a refused or dropped connection, which has a library error, from a server that
        // simply stayed silent.
        if (pa_context_get_state(self->m_context) == PA_CONTEXT_FAILED || pa_context_get_state(self->m_context) == PA_CONTEXT_TERMINATED)
            return "pa_context_connect: " + self->last_error();
        return "pa_context_connect: the sound server did not answer within " + std::to_string(timeout.count()) + " ms";
    }
    return self;
}

PulseContext::~PulseContext()
{
    if (m_context) {
        // Without a running loop thread there is nothing to lock against. The state callback is
        // removed before disconnecting so it never reaches a half-destroyed object.
        if (m_started)
            pa_threaded_mainloop_lock(m_mainloop);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        if (m_started)
            pa_threaded_mainloop_unlock(m_mainloop);
    }
    if (m_mainloop) {
        // pa_threaded_mainloop_stop joins the loop thread, so it runs only after the lock has been
        // released.
        if (m_started)
            pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
    }
}

PulseContext::Lock::Lock(PulseContext& owner)
    : m_owner(owner)
{
    pa_threaded_mainloop_lock(m_owner.m_mainloop);
}

PulseContext::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_owner.m_mainloop);
}

bool PulseContext::usable() const
{
    pa_context_state_t const state = pa_context_get_state(m_context);
    // Still-connecting states count as usable; only FAILED and TERMINATED do not.
    return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
}

bool PulseContext::wait_until(std::function<bool()> const& done, std::chrono::milliseconds timeout)
{
    Deadline deadline { this };
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    // The deadline is absolute on the library's clock; for example, 3000 ms adds 3,000,000 µs to
    // now.
    pa_time_event* timer = pa_context_rttime_new(m_context, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC, on_deadline, &deadline);
    // Without a timer there is no bounded wait, so the predicate is checked once and returned.
    if (!timer)
        return done();
    while (!done() && usable() && !deadline.passed)
        pa_threaded_mainloop_wait(m_mainloop);
    // The timer is freed before returning because its userdata is the Deadline on this stack
    // frame.
    api->time_free(timer);
    return done();
}

bool PulseContext::finish(pa_operation* operation, std::function<bool()> const& done, std::chrono::milliseconds timeout)
{
    if (!operation)
        return false;
    bool const finished = wait_until(done, timeout);
    // Cancels only a still-running operation, so its callback cannot later write into a query on
    // the caller's stack. The reference is dropped in every case.
    if (!finished && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished;
}

void PulseContext::signal()
{
    // The 0 means the signal does not wait for the woken thread to accept it.
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

std::string PulseContext::last_error() const
{
    return pa_strerror(pa_context_errno(m_context));
}

}
