#pragma once

#include "platform/linux/gobject_ptr.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <vector>
#include <memory>
#include <string>

namespace tovrelin::platform::linux_atspi {

// How much one operation (a focus search, a text reading) may still spend
// on calls to applications, and the switch its waiting caller throws when
// it stops waiting. Made by the caller, used on the accessibility thread.
class CallBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallBudget(std::chrono::milliseconds total);

    // Any thread: the calls under way and to come answer at once.
    void abandon() { g_cancellable_cancel(m_cancellable.get()); }
    bool abandoned() const { return g_cancellable_is_cancelled(m_cancellable.get()); }
    // Whether a call ran out of time or was abandoned.
    bool ran_out() const { return m_ran_out; }
    int calls() const { return m_calls; }

    // The time-out of the next call: the per-call bound, or what is left
    // when that is less; 0 when nothing is left.
    int next_timeout_ms() const;
    GCancellable* cancellable() const { return m_cancellable.get(); }
    void count_call() { ++m_calls; }
    void note_ran_out() { m_ran_out = true; }

private:
    Clock::time_point const m_deadline;
    linux_glib::GObjectPtr<GCancellable> m_cancellable;
    int m_calls = 0;
    bool m_ran_out = false;
};

// How a call ended when it brought no answer.
enum class CallFailure : std::uint8_t {
    // No answer in time, abandoned, or the connection is gone: the element
    // may be there.
    NoAnswer = 1,
    // The application answered with an error (no such object or method).
    Refused,
};

struct CallAnswer {
    linux_glib::GVariantPtr value;
    CallFailure failure = CallFailure::Refused;

    explicit operator bool() const { return static_cast<bool>(value); }
};

// A private connection of our own to the accessibility bus. Every
// application is reached through the bus daemon, never through a
// peer-to-peer socket, and the connection is no other component's: the
// toolkit's main loop never sees it, so no reply meant for a waiting call
// can be read elsewhere. Calls block the calling thread, each bounded by the
// budget it is given; any thread, one call at a time per budget.
class AtspiBus {
public:
    // Nothing when the bus cannot be found or reached (`why` says which).
    static std::unique_ptr<AtspiBus> connect(std::string& why);

    // `parameters` is consumed (a floating reference is sunk). `reply_type`
    // is the expected reply's type string ("(a(so))"); an answer of another
    // type counts as refused.
    CallAnswer call(CallBudget& budget, std::string const& destination, std::string const& path, char const* interface, char const* method, GVariant* parameters,
        char const* reply_type);

    // A property read through org.freedesktop.DBus.Properties; the value is
    // the unboxed variant.
    CallAnswer property(CallBudget& budget, std::string const& destination, std::string const& path, char const* interface, char const* name);

    bool connected() const;

    // Our thread's main context must be the thread default when this is
    // called: `changed` runs there for each focus change an application
    // reports (its bus name, the object's path, whether it gained the
    // focus). Asks the registry to have the applications report them.
    using FocusChanged = std::function<void(std::string const& bus_name, std::string const& path, bool focused)>;
    void watch_focus(FocusChanged changed);
    // The unique names of every connection on the bus.
    std::vector<std::string> names(CallBudget& budget);

private:
    explicit AtspiBus(linux_glib::GObjectPtr<GDBusConnection> connection);

public:
    ~AtspiBus();
    AtspiBus(AtspiBus const&) = delete;
    AtspiBus& operator=(AtspiBus const&) = delete;

private:
    linux_glib::GObjectPtr<GDBusConnection> m_connection;
    std::unique_ptr<FocusChanged> m_focus_changed;
    guint m_focus_subscription = 0;
};

}
