#include "platform/linux/atspi_thread.h"

#include "app/log.h"

namespace tovrelin::platform::linux_atspi {

AtspiConnection::AtspiConnection()
    : m_context(g_main_context_new())
{
    // The thread's default for its whole life: the bus delivers its signals
    // to the context that was the default when they were subscribed.
    g_main_context_push_thread_default(m_context.get());
    m_wait.emplace(m_context.get());
}

AtspiConnection::~AtspiConnection()
{
    m_session.reset();
    m_bus.reset();
    // What the closed connection still queued runs now, not later.
    while (g_main_context_iteration(m_context.get(), FALSE)) {}
    g_main_context_pop_thread_default(m_context.get());
}

std::unique_ptr<AtspiConnection> AtspiConnection::open()
{
    std::unique_ptr<AtspiConnection> connection(new AtspiConnection());
    std::string why;
    connection->m_bus = AtspiBus::connect(why);
    if (!connection->m_bus) {
        log_line("fields", "the accessibility bus cannot be reached: " + why);
        return connection;
    }
    connection->m_session = std::make_unique<Session>(*connection->m_bus);
    Session* session = connection->m_session.get();
    connection->m_bus->watch_focus([session](std::string const& bus_name, std::string const& path, bool focused) { session->focus_changed(bus_name, path, focused); });
    return connection;
}

int AtspiConnection::prepare(std::vector<pollfd>& fds) { return m_wait->prepare(fds); }

bool AtspiConnection::dispatch(std::span<pollfd const> fds)
{
    m_wait->dispatch(fds);
    return !m_bus || m_bus->connected();
}

Session* AtspiConnection::session()
{
    while (g_main_context_iteration(m_context.get(), FALSE)) {}
    return m_session.get();
}

}
