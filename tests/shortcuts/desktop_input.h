#pragma once

// GoogleTest before Xlib: Xlib's macros clash with it.
#include <gtest/gtest.h>

#include "app/command_registry.h"
#include "app/feature.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_triggers.h"
#include "shortcuts/shortcuts_feature.h"
#include "trigger_doubles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace tovrelin::test {

// Polls `condition` every 2 ms until it holds or `timeout` passes.
inline bool wait_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The user's keyboard and mouse, played through XTEST on a connection of its own.
class XTestUser {
public:
    XTestUser()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    Display& display() { return *m_display; }

    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_display.get(), XKeysymToKeycode(m_display.get(), sym), down ? True : False, CurrentTime);
        XSync(m_display.get(), False);
    }
    void press(std::vector<KeySym> const& syms)
    {
        for (KeySym sym : syms)
            key(sym, true);
    }
    void release(std::vector<KeySym> const& syms)
    {
        for (auto it = syms.rbegin(); it != syms.rend(); ++it)
            key(*it, false);
    }
    void tap(std::vector<KeySym> const& syms)
    {
        press(syms);
        release(syms);
    }
    void button(unsigned x_button, bool down)
    {
        XTestFakeButtonEvent(m_display.get(), x_button, down ? True : False, CurrentTime);
        XSync(m_display.get(), False);
    }

    // How long a held key takes to repeat a few times on this server.
    std::chrono::milliseconds repeat_window(int repeats)
    {
        unsigned delay = 660, interval = 40;
        XkbGetAutoRepeatRate(m_display.get(), XkbUseCoreKbd, &delay, &interval);
        return std::chrono::milliseconds(delay + repeats * interval);
    }

private:
    DisplayPtr m_display;
};

// Another application with the focus: an xmessage window, active once the
// window manager says so.
class OtherApplication {
public:
    OtherApplication()
    {
        char const* argv[] = { "xmessage", "-geometry", "+60+60", "Tovrelin test window", nullptr };
        // Its output must not hold the test's pipes open after the test.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&m_pid, "xmessage", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~OtherApplication()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Polls until the active window belongs to xmessage.
    bool wait_until_active(Display& display)
    {
        // The active window may still name a window that is gone.
        platform::linux_x11::X11ErrorTrap trap(display);
        Atom active = XInternAtom(&display, "_NET_ACTIVE_WINDOW", False);
        return wait_until([&] {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(&display, DefaultRootWindow(&display), active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success || !data)
                return false;
            Window window = count ? *reinterpret_cast<Window*>(data) : 0;
            XFree(data);
            XClassHint hint {};
            if (!window || !XGetClassHint(&display, window, &hint))
                return false;
            bool ours = hint.res_name && std::string(hint.res_name) == "xmessage";
            XFree(hint.res_name);
            XFree(hint.res_class);
            return ours;
        });
    }

private:
    pid_t m_pid = -1;
};

// The shortcuts feature on the real desktop, reached through its commands.
struct TriggerDesktop {
    explicit TriggerDesktop(platform::linux_x11::XtestInput xtest = platform::linux_x11::XtestInput::FromUser)
        : feature(environment, registry, shortcuts::TriggerBackends { platform::linux_x11::make_x11_global_hotkeys(), platform::linux_x11::make_x11_input_watch(xtest) })
    {
    }

    CommandResult call(std::string_view name, Json payload)
    {
        auto const* command = find_command(name);
        auto args = decode_arguments(*command, Payload(std::move(payload)), registry.record_readers());
        EXPECT_TRUE(args) << (args ? "" : args.error());
        CommandContext context { *args, state, app, "main" };
        return registry.body(*command)(context);
    }

    // The events whose name is `event`, as "payload" texts.
    std::vector<std::string> payloads(std::string_view event)
    {
        std::vector<std::string> texts;
        for (auto const& recorded : app.named(event))
            texts.push_back(recorded.payload.dump());
        return texts;
    }
    bool wait_for_count(std::string_view event, std::size_t count)
    {
        return wait_until([&] { return payloads(event).size() >= count; });
    }

    HalvenorState state;
    RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment environment { AppPaths {}, state, app, runtime };
    shortcuts::ShortcutsFeature feature;
};

}
