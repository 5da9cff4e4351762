/*
 * Runs the program as a single-instance GtkApplication. The primary instance handles every command
 * line, its own and those of later launches, through the delegate. Other threads queue work under
 * m_post_mutex, and one idle source at a time drains the queue on the main loop. When the loop
 * ends the queue is closed, so later work is dropped at once. An exit code set by quit takes
 * precedence over the status g_application_run returns.
 */
#include "platform/linux/gtk_webview_host.h"

#include "app/log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace tovrelin::platform {

namespace linux_gtk {

namespace {

constexpr char const* log_tag = "shell";

using StrvPtr = linux_glib::GLibPtr<gchar*, g_strfreev>;

}

GtkWebviewHost::GtkWebviewHost(HostSettings settings, WebviewHostDelegate& delegate)
    : m_settings(std::move(settings))
    , m_delegate(delegate)
{
}

GtkWebviewHost::~GtkWebviewHost()
{
    {
        // Closes the queue and removes a pending idle source, so drain never runs on a destroyed
        // object.
        std::lock_guard lock(m_post_mutex);
        m_closed = true;
        m_posted.clear();
    }
    if (m_idle_source)
        g_source_remove(m_idle_source);
}

int GtkWebviewHost::run(std::vector<std::string> const& arguments)
{
    // GDK titles a window that has no title of its own (the file chooser)
    // with this name; unset, it would be the executable's file name.
    g_set_application_name(m_settings.program_name.c_str());
    // With HANDLES_COMMAND_LINE, every command line, including one forwarded from a second launch,
    // arrives through the "command-line" signal in the primary instance.
    m_app = linux_glib::GObjectPtr<GtkApplication>(gtk_application_new(m_settings.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(m_app.get(), "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
        return static_cast<GtkWebviewHost*>(self)->on_command_line(line);
    }),
        this);

    linux_glib::GErrorSlot error;
    // Registration decides whether this process is the primary instance or a remote one; failure
    // ends with 101.
    if (!g_application_register(G_APPLICATION(m_app.get()), nullptr, error.out())) {
        log_line(log_tag, "Tovrelin n'a pas pu démarrer: " + error.message("registration failed"));
        return 101;
    }
    // A second launch hands its command line over and ends; it waits at
    // most 10 seconds for the running instance to take it.
    std::jthread watchdog;
    if (g_application_get_is_remote(G_APPLICATION(m_app.get()))) {
        gdk_notify_startup_complete();
        // The predicate is always false, so the wait ends only on stop or after 10 seconds, and
        // wait_for returns false either way. Only the timeout, with no stop requested, reaches
        // _Exit(0), which ends the process without running destructors.
        watchdog = std::jthread([](std::stop_token const& stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            if (!wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; }))
                if (!stop.stop_requested())
                    std::_Exit(0);
        });
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Blocks while the loop runs; in a remote instance it forwards the command line and returns.
    int const status = g_application_run(G_APPLICATION(m_app.get()), int(arguments.size()), argv.data());
    {
        // Work posted from now on would never run: drop it, so that a caller
        // waiting on its result learns so instead of waiting for ever.
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(m_post_mutex);
        m_closed = true;
        // `dropped` is declared before the lock, so it is destroyed after the mutex is released,
        // and anything the dropped work's destructors do can take the mutex again without
        // deadlock.
        dropped.swap(m_posted);
    }
    if (watchdog.joinable()) {
        // The stop wakes the watchdog's wait; stop_requested is then true, so it returns without
        // exiting.
        watchdog.request_stop();
        watchdog.join();
    }
    // A code given to quit wins over the loop's status.
    return m_exit_code.value_or(status);
}

// Callable from any thread. At most one idle source is pending: work added while one is scheduled
// joins the same drain.
void GtkWebviewHost::post(std::function<void()> work)
{
    std::lock_guard lock(m_post_mutex);
    if (m_closed)
        return;
    m_posted.push_back(std::move(work));
    if (!m_idle_scheduled) {
        m_idle_scheduled = true;
        m_idle_source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkWebviewHost::drain, this, nullptr);
    }
}

// True only on the thread that owns the default context, the one running g_application_run.
bool GtkWebviewHost::on_loop_thread() const
{
    return g_main_context_is_owner(g_main_context_default());
}

void GtkWebviewHost::post_after(std::chrono::milliseconds delay, std::function<void()> work)
{
    // The timeout is added from the loop thread. The work lives on the heap until the destroy
    // notify deletes it, after its single run (G_SOURCE_REMOVE) or when the source is removed. A
    // negative delay is clamped to 0.
    post([delay, work = std::move(work)]() mutable {
        auto* owned = new std::function<void()>(std::move(work));
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, guint(std::max<std::chrono::milliseconds::rep>(0, delay.count())), +[](gpointer data) -> gboolean {
            auto* timed = static_cast<std::function<void()>*>(data);
            try {
                (*timed)();
            } catch (std::exception const& e) {
                log_line(log_tag, std::string("timed work failed: ") + e.what());
            } catch (...) {
                log_line(log_tag, "timed work failed");
            }
            return G_SOURCE_REMOVE; }, owned, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
}

// Only the first code is kept. Before run creates the application, the code is recorded but
// nothing is quit.
void GtkWebviewHost::quit(int exit_code)
{
    if (!m_exit_code)
        m_exit_code = exit_code;
    if (m_app)
        g_application_quit(G_APPLICATION(m_app.get()));
}

// Gives up the application id's bus name so a new launch can become primary while this process is
// still ending. The reply and any error are ignored, and the flush sends the request out.
void GtkWebviewHost::release_single_instance()
{
    if (!m_app)
        return;
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_app.get()));
    if (!bus)
        return;
    // Synchronous, so the name is free before the next start asks for it.
    linux_glib::GVariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", m_settings.application_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

// The queue is swapped out and the scheduled flag cleared under the lock before any work runs, so
// work posted by an item schedules a new idle source instead of waiting unseen. Each item's
// exception is logged and the rest still run.
gboolean GtkWebviewHost::drain(gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(self->m_post_mutex);
        work.swap(self->m_posted);
        self->m_idle_scheduled = false;
        self->m_idle_source = 0;
    }
    for (auto& item : work) {
        try {
            item();
        } catch (std::exception const& e) {
            log_line(log_tag, std::string("posted work failed: ") + e.what());
        } catch (...) {
            log_line(log_tag, "posted work failed");
        }
    }
    return G_SOURCE_REMOVE;
}

// A local command line that returns nonzero quits with that code, and a remote one has its code
// returned to the launching process. When the delegate throws, a remote launch gets 0 and a local
// one quits with 101.
int GtkWebviewHost::on_command_line(GApplicationCommandLine* line)
{
    int argc = 0;
    StrvPtr argv(g_application_command_line_get_arguments(line, &argc));
    std::vector<std::string> arguments;
    arguments.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv.get()[i]);
    gchar const* cwd = g_application_command_line_get_cwd(line);
    bool const remote = g_application_command_line_get_is_remote(line);
    int code = 0;
    try {
        code = m_delegate.command_line(arguments, cwd ? cwd : "", remote);
    } catch (std::exception const& e) {
        log_line(log_tag, std::string("command line failed: ") + e.what());
        code = remote ? 0 : 101;
    }
    if (!remote && code != 0)
        quit(code);
    return remote ? code : 0;
}

}

std::unique_ptr<WebviewHost> make_webview_host(HostSettings settings, WebviewHostDelegate& delegate)
{
    return std::make_unique<linux_gtk::GtkWebviewHost>(std::move(settings), delegate);
}

}
