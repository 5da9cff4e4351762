#pragma once

#include "platform/linux/glib_context_wait.h"
#include "platform/linux/owner_thread.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tovrelin::platform::linux_atspi {

class Session;

// Holds the process's libatspi for one piece of work on the calling thread:
// its main context is that thread's default while it lives. libatspi is
// process-wide (one bus connection, set up by the first use and never shut
// down: it cannot be initialised again after its exit), so one thread at a
// time holds it; a use blocks while another thread's use runs.
class AtspiUse {
public:
    AtspiUse();
    ~AtspiUse();
    AtspiUse(AtspiUse const&) = delete;
    AtspiUse& operator=(AtspiUse const&) = delete;

    // Whether the bus connection was made.
    bool ready() const;
    GMainContext* context() const;

private:
    std::lock_guard<std::mutex> m_lock;
};

// The accessibility thread's connection: the queries' session, and the wait
// on libatspi's main context (its bus connection's descriptors), so that
// signals are read as they arrive and the thread sleeps otherwise. Owner
// thread only.
class AtspiConnection final : public linux_owner::OwnedConnection {
public:
    // Always answers a connection; without a reachable bus it has no session
    // (logged), and every query answers nothing.
    static std::unique_ptr<AtspiConnection> open();
    ~AtspiConnection() override;

    int prepare(std::vector<pollfd>& fds) override;
    bool dispatch(std::span<pollfd const> fds) override;

    // Nothing when the bus could not be reached. Use inside an AtspiUse.
    Session* session();

private:
    AtspiConnection();

    std::unique_ptr<Session> m_session;
    std::optional<linux_glib::GMainContextWait> m_wait;
};

}
