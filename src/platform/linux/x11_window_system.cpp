#include "platform/linux/x11_window_system.h"

#include "platform/linux/x11_error_trap.h"
#include "text/utf8.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <climits>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace tovrelin::platform::linux_x11 {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The bytes of a window property of 8-bit items, or nothing.
std::optional<std::string> read_bytes_property(Display* display, Window window, Atom property, Atom type)
{
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, False, type, &actual_type, &actual_format, &count, &remaining, &data);
    std::optional<std::string> value;
    if (status == Success && actual_type == type && actual_format == 8 && data)
        value = std::string(reinterpret_cast<char const*>(data), count);
    if (data)
        XFree(data);
    return value;
}

std::optional<unsigned long> read_cardinal_property(Display* display, Window window, Atom property, Atom type)
{
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &actual_format, &count, &remaining, &data);
    std::optional<unsigned long> value;
    // Xlib hands 32-bit items as longs.
    if (status == Success && actual_type == type && actual_format == 32 && count == 1 && data)
        value = *reinterpret_cast<unsigned long const*>(data);
    if (data)
        XFree(data);
    return value;
}

class X11WindowSystem final : public WindowSystem {
public:
    ~X11WindowSystem() override
    {
        std::lock_guard lock(m_mutex);
        m_trap.reset();
        m_display.reset();
    }

    std::optional<WindowId> foreground_window() override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return std::nullopt;
        auto active = read_cardinal_property(display, DefaultRootWindow(display), m_net_active_window, XA_WINDOW);
        m_trap->sync_and_take();
        if (!active || *active == None)
            return std::nullopt;
        // Some window managers leave the last active window's id in place
        // after it is gone.
        XWindowAttributes attributes {};
        bool exists = XGetWindowAttributes(display, static_cast<Window>(*active), &attributes) != 0;
        if (!m_trap->sync_and_take().empty() || !exists)
            return std::nullopt;
        return WindowId { *active };
    }

    std::string window_title(WindowId window) override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return {};
        Window w = static_cast<Window>(window);
        std::optional<std::string> title = read_bytes_property(display, w, m_net_wm_name, m_utf8_string);
        if (!title)
            title = legacy_title(display, w);
        m_trap->sync_and_take();
        if (!title)
            return {};
        // Keep the title as valid UTF-8 whatever the client wrote.
        return text::code_points_to_utf8(text::utf8_to_code_points(*title));
    }

    std::optional<WindowClass> window_class(WindowId window) override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return std::nullopt;
        XClassHint hint {};
        Status const read = XGetClassHint(display, static_cast<Window>(window), &hint);
        m_trap->sync_and_take();
        if (!read)
            return std::nullopt;
        auto valid = [](char const* text) { return text ? text::code_points_to_utf8(text::utf8_to_code_points(text)) : std::string(); };
        WindowClass found { valid(hint.res_name), valid(hint.res_class) };
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return found;
    }

    std::uint32_t window_process_id(WindowId window) override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return 0;
        Window w = static_cast<Window>(window);
        std::uint32_t pid = 0;
        if (m_has_xres) {
            XResClientIdSpec spec { w, XRES_CLIENT_ID_PID_MASK };
            long count = 0;
            XResClientIdValue* values = nullptr;
            if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
                for (long i = 0; i < count && pid == 0; ++i) {
                    pid_t found = XResGetClientPid(&values[i]);
                    if (found > 0)
                        pid = static_cast<std::uint32_t>(found);
                }
                XResClientIdsDestroy(count, values);
            }
        }
        if (pid == 0) {
            if (auto net_pid = read_cardinal_property(display, w, m_net_wm_pid, XA_CARDINAL); net_pid && *net_pid <= UINT32_MAX)
                pid = static_cast<std::uint32_t>(*net_pid);
        }
        m_trap->sync_and_take();
        return pid;
    }

    std::optional<std::string> process_image_path(std::uint32_t process_id) override
    {
        if (process_id == 0)
            return std::nullopt;
        std::string link = "/proc/" + std::to_string(process_id) + "/exe";
        std::vector<char> buffer(4096);
        ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
            return std::nullopt;
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    }

    Result<void> activate_window(WindowId window) override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return unknown_error("Impossible de joindre le serveur X.");
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = m_net_active_window;
        event.xclient.format = 32;
        // Source indication 2 (a pager): window managers honour it without
        // applying focus-stealing prevention to a request made for the user.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        auto errors = m_trap->sync_and_take();
        if (!errors.empty())
            return unknown_error("La fenêtre n’a pas pu être activée : " + errors.front().describe(*display));
        return {};
    }

private:
    // The open connection, opened on first use; nothing when the server
    // cannot be reached (tried again on the next call).
    Display* connection()
    {
        if (m_display)
            return m_display.get();
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        m_display.reset(display);
        m_trap = std::make_unique<X11ErrorTrap>(*display);
        m_net_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        m_net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
        m_net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
        m_utf8_string = XInternAtom(display, "UTF8_STRING", False);
        int event_base = 0;
        int error_base = 0;
        m_has_xres = XResQueryExtension(display, &event_base, &error_base);
        return display;
    }

    static std::optional<std::string> legacy_title(Display* display, Window window)
    {
        XTextProperty property {};
        if (!XGetWMName(display, window, &property) || !property.value)
            return std::nullopt;
        std::optional<std::string> title;
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list && count > 0)
            title = std::string(list[0]);
        if (list)
            XFreeStringList(list);
        XFree(property.value);
        return title;
    }

    std::mutex m_mutex;
    std::unique_ptr<Display, DisplayCloser> m_display;
    std::unique_ptr<X11ErrorTrap> m_trap;
    Atom m_net_active_window = None;
    Atom m_net_wm_name = None;
    Atom m_net_wm_pid = None;
    Atom m_utf8_string = None;
    bool m_has_xres = false;
};

}

std::unique_ptr<WindowSystem> make_window_system() { return std::make_unique<X11WindowSystem>(); }

}
