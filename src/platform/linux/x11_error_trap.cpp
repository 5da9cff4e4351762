#include "platform/linux/x11_error_trap.h"

#include <map>
#include <mutex>
#include <utility>

namespace tovrelin::platform::linux_x11 {

namespace {

// The registry of trapped connections, reached from Xlib's handler.
struct TrapRegistry {
    std::mutex mutex;
    std::map<Display*, std::vector<X11Error>*> sinks;
    XErrorHandler previous = nullptr;
};

// Never destroyed: connections on threads that end during exit still
// unregister from it after static destructors have run.
TrapRegistry& registry()
{
    static auto* s_registry = new TrapRegistry;
    return *s_registry;
}

int on_x_error(Display* display, XErrorEvent* event)
{
    XErrorHandler previous = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto found = r.sinks.find(display);
        if (found != r.sinks.end()) {
            // Only copies: the handler must not make protocol requests.
            found->second->push_back(X11Error { event->error_code, event->request_code, event->minor_code });
            return 0;
        }
        previous = r.previous;
    }
    return previous ? previous(display, event) : 0;
}

}

std::string X11Error::describe(Display& display) const
{
    char text[256] = {};
    XGetErrorText(&display, error_code, text, sizeof text);
    return std::string(text) + ", request " + std::to_string(request_code) + "." + std::to_string(minor_code);
}

X11ErrorTrap::X11ErrorTrap(Display& display)
    : m_display(display)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Installed again each time: a toolkit that set its own handler since
    // then keeps being served through the chain.
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    if (previous != on_x_error)
        r.previous = previous;
    r.sinks[&display] = &m_errors;
}

X11ErrorTrap::~X11ErrorTrap()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.erase(&m_display);
}

std::vector<X11Error> X11ErrorTrap::sync_and_take()
{
    XSync(&m_display, False);
    return take_pending();
}

std::vector<X11Error> X11ErrorTrap::take_pending()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return std::exchange(m_errors, {});
}

}
