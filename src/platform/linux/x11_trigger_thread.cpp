#include "platform/linux/x11_trigger_thread.h"

#include "app/log.h"
#include "platform/linux/owner_thread.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace tovrelin::platform::linux_x11 {

namespace {

constexpr char const* log_tag = "triggers";

// The set-up answer, written on the thread before its opening ends.
struct StartSlot {
    std::mutex mutex;
    std::optional<TriggerStartAnswer> answer;

    void publish(TriggerStartAnswer value)
    {
        std::lock_guard lock(mutex);
        answer = std::move(value);
    }
};

// A lost server must end this thread, not the process (Xlib's default).
void on_connection_lost(Display*, void* user_data)
{
    *static_cast<bool*>(user_data) = true;
}

// One trigger thread's own X connection with its session set up on it.
class TriggerConnection final : public linux_owner::OwnedConnection {
public:
    // Owner thread: opens the connection, runs the session's set-up and
    // publishes its answer; nothing unless the set-up started.
    static std::unique_ptr<TriggerConnection> open(std::unique_ptr<X11Session> session, std::string name, StartSlot& slot)
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            char const* display_name = std::getenv("DISPLAY");
            slot.publish({ TriggerStartAnswer::Kind::Refused, 0, std::string("XOpenDisplay a échoué (DISPLAY=") + (display_name ? display_name : "") + ")" });
            return nullptr;
        }
        std::unique_ptr<TriggerConnection> connection(new TriggerConnection(display, std::move(session), std::move(name)));
        TriggerStartAnswer answer = connection->m_session->set_up(*display, *connection->m_trap);
        bool const started = answer.kind == TriggerStartAnswer::Kind::Started;
        slot.publish(std::move(answer));
        if (!started)
            return nullptr;
        return connection;
    }

    ~TriggerConnection() override
    {
        m_trap.reset();
        XCloseDisplay(m_display);
        // The session's sinks go before the owner hears of the end.
        m_session.reset();
    }

    int prepare(std::vector<pollfd>& fds) override
    {
        fds.push_back(pollfd { ConnectionNumber(m_display), POLLIN, 0 });
        // XPending sends what is buffered and reads what has arrived.
        return m_lost || XPending(m_display) > 0 ? 0 : -1;
    }

    bool dispatch(std::span<pollfd const> fds) override
    {
        bool any = false;
        while (!m_lost && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            m_session->handle(*m_display, event);
            any = true;
        }
        if (m_lost)
            return false;
        if (any)
            m_session->batch_done(*m_display);
        for (auto const& error : m_trap->take_pending())
            log_line(log_tag, m_name + ": X error " + error.describe(*m_display));
        return !(fds[0].revents & (POLLERR | POLLHUP | POLLNVAL));
    }

    // Releases what the set-up took and round-trips, so that the server has
    // let go before the starter goes on.
    void stopping() override { m_session->tear_down(*m_display, *m_trap); }

private:
    TriggerConnection(Display* display, std::unique_ptr<X11Session> session, std::string name)
        : m_display(display)
        , m_session(std::move(session))
        , m_name(std::move(name))
    {
        XSetIOErrorExitHandler(m_display, on_connection_lost, &m_lost);
        m_trap = std::make_unique<X11ErrorTrap>(*m_display);
    }

    Display* m_display;
    std::unique_ptr<X11Session> m_session;
    std::string m_name;
    std::unique_ptr<X11ErrorTrap> m_trap;
    bool m_lost = false;
};

class X11TriggerThread final : public TriggerThread {
public:
    X11TriggerThread(std::string const& name, std::unique_ptr<X11Session> session)
        : m_slot(std::make_shared<StartSlot>())
        , m_thread({ name, log_tag, name }, [slot = m_slot, name, held = std::make_shared<std::unique_ptr<X11Session>>(std::move(session))] {
            return TriggerConnection::open(std::move(*held), name, *slot);
        })
    {
    }

    Result<void, std::string> launch() { return m_thread.launch(); }

    TriggerStartAnswer wait_for_start(std::chrono::milliseconds timeout) override
    {
        m_thread.wait_open(timeout);
        std::lock_guard lock(m_slot->mutex);
        return m_slot->answer.value_or(TriggerStartAnswer { TriggerStartAnswer::Kind::NoAnswer, 0, {} });
    }

    bool stop(std::chrono::milliseconds timeout) override { return m_thread.stop(timeout); }

private:
    std::shared_ptr<StartSlot> m_slot;
    linux_owner::TypedOwnerThread<TriggerConnection> m_thread;
};

}

Result<std::unique_ptr<TriggerThread>, std::string> start_x11_trigger_thread(std::string const& name, std::unique_ptr<X11Session> session)
{
    auto thread = std::make_unique<X11TriggerThread>(name, std::move(session));
    if (auto launched = thread->launch(); !launched)
        return launched.error();
    return std::unique_ptr<TriggerThread>(std::move(thread));
}

}
