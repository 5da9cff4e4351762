#include "platform/linux/atspi_thread.h"

#include "app/log.h"
#include "platform/linux/atspi_queries.h"

#include <atspi/atspi.h>

namespace tovrelin::platform::linux_atspi {

namespace {

// Each call to an application answers within this time or fails.
constexpr int method_timeout_ms = 800;

// libatspi is process-wide: one bus connection, set up once with its main
// context and never shut down (it cannot be initialised again after its
// exit). Every use holds the mutex, so that one thread at a time owns the
// context.
struct AtspiProcess {
    std::mutex mutex;
    GMainContext* context = nullptr;
    bool tried = false;
    bool ready = false;
};

AtspiProcess& atspi_process()
{
    // Deliberately never destroyed: the library it stands for lives on too.
    static auto* s_process = new AtspiProcess;
    return *s_process;
}

}

AtspiUse::AtspiUse()
    : m_lock(atspi_process().mutex)
{
    auto& process = atspi_process();
    if (!process.tried) {
        process.tried = true;
        process.context = g_main_context_new();
        g_main_context_push_thread_default(process.context);
        // The connection's traffic goes to this context, not to the
        // toolkit's default one: set before the connection is made.
        atspi_set_main_context(process.context);
        process.ready = atspi_init() >= 0;
        if (process.ready)
            atspi_set_timeout(method_timeout_ms, method_timeout_ms);
    } else {
        g_main_context_push_thread_default(process.context);
    }
}

AtspiUse::~AtspiUse() { g_main_context_pop_thread_default(atspi_process().context); }

bool AtspiUse::ready() const { return atspi_process().ready; }

GMainContext* AtspiUse::context() const { return atspi_process().context; }

std::unique_ptr<AtspiConnection> AtspiConnection::open() { return std::unique_ptr<AtspiConnection>(new AtspiConnection()); }

AtspiConnection::AtspiConnection()
{
    AtspiUse use;
    m_wait.emplace(use.context());
    if (use.ready())
        m_session = std::make_unique<Session>(use);
    if (!m_session || !m_session->ready()) {
        log_line("fields", "the accessibility bus cannot be reached");
        m_session.reset();
    }
}

AtspiConnection::~AtspiConnection()
{
    AtspiUse use;
    m_session.reset();
}

// The context is held only around its own steps, not across the wait, so
// that another connection of the process can take its turn meanwhile.
int AtspiConnection::prepare(std::vector<pollfd>& fds)
{
    AtspiUse use;
    return m_wait->prepare(fds);
}

bool AtspiConnection::dispatch(std::span<pollfd const> fds)
{
    AtspiUse use;
    m_wait->dispatch(fds);
    return true;
}

Session* AtspiConnection::session() { return m_session.get(); }

}
