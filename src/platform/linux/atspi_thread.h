#pragma once

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_queries.h"
#include "platform/linux/glib_context_wait.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/owner_thread.h"

#include <memory>
#include <optional>

namespace tovrelin::platform::linux_atspi {

// The accessibility thread's connection: our own connection to the
// accessibility bus, the queries' session over it, and the thread's own
// main context, on which the applications' focus reports arrive between
// the queries. Owner thread only.
class AtspiConnection final : public linux_owner::OwnedConnection {
public:
    // Always answers a connection; without a reachable bus it has no session
    // (logged), and every query answers nothing.
    static std::unique_ptr<AtspiConnection> open();
    ~AtspiConnection() override;

    int prepare(std::vector<pollfd>& fds) override;
    // A lost bus ends the thread; the next call opens a new connection.
    bool dispatch(std::span<pollfd const> fds) override;

    // Nothing when the bus could not be reached. Takes in the reports that
    // arrived meanwhile first.
    Session* session();

private:
    AtspiConnection();

    linux_glib::GMainContextPtr m_context;
    std::optional<linux_glib::GMainContextWait> m_wait;
    std::unique_ptr<AtspiBus> m_bus;
    std::unique_ptr<Session> m_session;
};

}
