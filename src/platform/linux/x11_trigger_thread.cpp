#include "platform/linux/x11_trigger_thread.h"

#include "app/log.h"
#include "platform/thread_name.h"

#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <system_error>
#include <stop_token>
#include <thread>
#include <unistd.h>

namespace tovrelin::platform::linux_x11 {

namespace {

constexpr char const* log_tag = "triggers";

// Shared by the owner and its thread; the thread keeps it alive, so an owner
// that stops waiting leaves nothing dangling.
struct Control {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<TriggerStartAnswer> answer;
    bool ended = false;
    bool stop_requested = false;
    int wake_read = -1;
    int wake_write = -1;

    ~Control()
    {
        if (wake_read >= 0)
            ::close(wake_read);
        if (wake_write >= 0)
            ::close(wake_write);
    }

    bool stopping()
    {
        std::lock_guard lock(mutex);
        return stop_requested;
    }

    void publish(TriggerStartAnswer value)
    {
        std::lock_guard lock(mutex);
        answer = std::move(value);
        changed.notify_all();
    }
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A lost server must end this thread, not the process (Xlib's default).
void on_connection_lost(Display*, void* user_data)
{
    *static_cast<bool*>(user_data) = true;
}

void drain(int fd)
{
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) { }
}

void run(Control& control, X11Session& session, std::string const& name)
{
    DisplayPtr owner(XOpenDisplay(nullptr));
    if (!owner) {
        char const* display_name = std::getenv("DISPLAY");
        control.publish({ TriggerStartAnswer::Kind::Refused, 0, std::string("XOpenDisplay a échoué (DISPLAY=") + (display_name ? display_name : "") + ")" });
        return;
    }
    Display& display = *owner;
    bool lost = false;
    XSetIOErrorExitHandler(&display, on_connection_lost, &lost);
    X11ErrorTrap trap(display);

    TriggerStartAnswer answer = session.set_up(display, trap);
    bool const started = answer.kind == TriggerStartAnswer::Kind::Started;
    control.publish(std::move(answer));
    if (!started)
        return;

    pollfd fds[2] = { { ConnectionNumber(&display), POLLIN, 0 }, { control.wake_read, POLLIN, 0 } };
    while (!lost) {
        bool any = false;
        while (!lost && XPending(&display) > 0) {
            XEvent event;
            XNextEvent(&display, &event);
            session.handle(display, event);
            any = true;
        }
        if (lost)
            break;
        if (any)
            session.batch_done(display);
        for (auto const& error : trap.take_pending())
            log_line(log_tag, name + ": X error " + error.describe(display));
        if (control.stopping())
            break;
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            log_line(log_tag, name + ": poll: " + std::strerror(errno));
            break;
        }
        if (fds[1].revents)
            drain(control.wake_read);
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            lost = true;
    }
    if (lost) {
        log_line(log_tag, name + ": the X connection was lost");
        return;
    }
    session.tear_down(display, trap);
}

class X11TriggerThread final : public TriggerThread {
public:
    X11TriggerThread(std::shared_ptr<Control> control, std::jthread thread)
        : m_control(std::move(control))
        , m_thread(std::move(thread))
    {
    }

    ~X11TriggerThread() override { stop(std::chrono::seconds(2)); }

    TriggerStartAnswer wait_for_start(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(m_control->mutex);
        m_control->changed.wait_for(lock, timeout, [&] { return m_control->answer.has_value() || m_control->ended; });
        if (m_control->answer)
            return *m_control->answer;
        return { TriggerStartAnswer::Kind::NoAnswer, 0, {} };
    }

    bool stop(std::chrono::milliseconds timeout) override
    {
        if (!m_thread.joinable())
            return true;
        std::unique_lock lock(m_control->mutex);
        m_control->stop_requested = true;
        char byte = 1;
        // A full pipe already holds a wake-up; nothing else can fail here.
        [[maybe_unused]] auto written = ::write(m_control->wake_write, &byte, 1);
        bool ended = m_control->changed.wait_for(lock, timeout, [&] { return m_control->ended; });
        lock.unlock();
        if (ended) {
            m_thread.join();
            return true;
        }
        log_line(log_tag, "a trigger thread did not end in time and is left to finish");
        m_thread.detach();
        return false;
    }

private:
    std::shared_ptr<Control> m_control;
    std::jthread m_thread;
};

}

Result<std::unique_ptr<TriggerThread>, std::string> start_x11_trigger_thread(std::string name, std::unique_ptr<X11Session> session)
{
    auto control = std::make_shared<Control>();
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::string("pipe2: ") + std::strerror(errno);
    control->wake_read = pipe_fds[0];
    control->wake_write = pipe_fds[1];

    std::jthread thread;
    try {
        thread = std::jthread([control, session = std::move(session), name]() mutable {
            set_current_thread_name(name);
            try {
                run(*control, *session, name);
            } catch (std::exception const& error) {
                log_line(log_tag, name + ": " + error.what());
            } catch (...) {
                log_line(log_tag, name + ": unknown failure");
            }
            // The session's sinks go before the owner hears of the end.
            session.reset();
            std::lock_guard lock(control->mutex);
            control->ended = true;
            control->changed.notify_all();
        });
    } catch (std::system_error const& error) {
        return std::string(error.what());
    }
    return std::unique_ptr<TriggerThread>(std::make_unique<X11TriggerThread>(std::move(control), std::move(thread)));
}

}
