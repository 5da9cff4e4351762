/*
 * Watches mouse buttons and the Escape key through XInput 2 raw events, each on its own trigger
 * thread started by X11InputWatch. MouseSession forwards each press and release of a button that
 * maps to a trigger. EscapeSession marks an Escape press while a batch of events is handled and
 * reports it once in batch_done. When XTEST input counts as injected, presses from XTEST devices
 * are ignored. The environment decides which of the two modes applies.
 */
#include "platform/linux/x11_keys.h"
#include "platform/linux/x11_trigger_thread.h"
#include "platform/linux/x11_triggers.h"
#include "platform/linux/x11_xinput.h"

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace tovrelin::platform::linux_x11 {

namespace {

constexpr char const* xinput_missing = "XInput 2.2 est absent du serveur X";

// Raw events are copies: selecting them takes nothing from the window that
// gets the button or the key.
template<typename Handler>
void with_raw_event(Display& display, XEvent& event, std::optional<int> opcode, Handler&& handler)
{
    // Only XInput events on the opcode returned at set-up are decoded; with no opcode nothing
    // passes.
    if (event.type != GenericEvent || !opcode || event.xcookie.extension != *opcode)
        return;
    if (!XGetEventData(&display, &event.xcookie))
        return;
    // The cookie data is freed only after the handler returns, so the handler must not keep the
    // event.
    handler(event.xcookie.evtype, *static_cast<XIRawEvent const*>(event.xcookie.data));
    XFreeEventData(&display, &event.xcookie);
}

class MouseSession final : public X11Session {
public:
    explicit MouseSession(std::shared_ptr<MouseButtonEvents> events)
        : m_events(std::move(events))
    {
    }

    TriggerStartAnswer set_up(Display& display, X11ErrorTrap& trap) override
    {
        // No opcode means XInput 2 could not be selected, so the session refuses to start.
        m_opcode = select_raw_events(display, trap, XIAllMasterDevices, { XI_RawButtonPress, XI_RawButtonRelease });
        if (!m_opcode)
            return { TriggerStartAnswer::Kind::Refused, 0, xinput_missing };
        return { TriggerStartAnswer::Kind::Started, 0, {} };
    }

    void handle(Display& display, XEvent& event) override
    {
        with_raw_event(display, event, m_opcode, [&](int type, XIRawEvent const& raw) {
            if (type != XI_RawButtonPress && type != XI_RawButtonRelease)
                return;
            // Wheel steps arrive as buttons 4 to 7 and are never a trigger.
            if (auto button = trigger_button_of_x_button(static_cast<unsigned>(raw.detail)))
                m_events->button_changed(*button, type == XI_RawButtonPress);
        });
    }

private:
    std::shared_ptr<MouseButtonEvents> m_events;
    std::optional<int> m_opcode;
};

// The XTEST devices through which programs synthesise input.
std::set<int> xtest_devices(Display& display)
{
    std::set<int> ids;
    int count = 0;
    // The device names are searched for the XTEST substring; a null list with a count of 0 yields
    // an empty set.
    XIDeviceInfo* devices = XIQueryDevice(&display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].name && std::strstr(devices[i].name, "XTEST"))
            ids.insert(devices[i].deviceid);
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    return ids;
}

class EscapeSession final : public X11Session {
public:
    EscapeSession(std::shared_ptr<EscapeEvents> events, XtestInput xtest)
        : m_events(std::move(events))
        , m_xtest(xtest)
    {
    }

    TriggerStartAnswer set_up(Display& display, X11ErrorTrap& trap) override
    {
        m_opcode = select_raw_events(display, trap, XIAllMasterDevices, { XI_RawKeyPress });
        if (!m_opcode)
            return { TriggerStartAnswer::Kind::Refused, 0, xinput_missing };
        m_escape = XKeysymToKeycode(&display, XK_Escape);
        // In FromUser mode the set stays empty, so presses from every device count.
        if (m_xtest == XtestInput::Injected)
            m_injected_sources = xtest_devices(display);
        return { TriggerStartAnswer::Kind::Started, 0, {} };
    }

    void handle(Display& display, XEvent& event) override
    {
        with_raw_event(display, event, m_opcode, [&](int type, XIRawEvent const& raw) {
            // sourceid names the physical device behind the master, which is what the XTEST filter
            // needs.
            if (type == XI_RawKeyPress && raw.detail == m_escape && !m_injected_sources.contains(raw.sourceid))
                m_pressed = true;
        });
    }

    // Several Escape presses within one batch give a single escape_pressed call.
    void batch_done(Display&) override
    {
        if (m_pressed) {
            m_pressed = false;
            m_events->escape_pressed();
        }
    }

private:
    std::shared_ptr<EscapeEvents> m_events;
    XtestInput m_xtest;
    std::optional<int> m_opcode;
    int m_escape = 0;
    std::set<int> m_injected_sources;
    // Belongs to this watcher alone: a press seen by an earlier watcher can
    // never be reported by a later one.
    bool m_pressed = false;
};

class X11InputWatch final : public InputWatch {
public:
    explicit X11InputWatch(XtestInput xtest)
        : m_xtest(xtest)
    {
    }

    Result<std::unique_ptr<TriggerThread>, std::string> start_mouse_watch(std::shared_ptr<MouseButtonEvents> events) override
    {
        return start_x11_trigger_thread("tovrelin-mouse", std::make_unique<MouseSession>(std::move(events)));
    }

    Result<std::unique_ptr<TriggerThread>, std::string> start_escape_watch(std::shared_ptr<EscapeEvents> events) override
    {
        return start_x11_trigger_thread("tovrelin-escape", std::make_unique<EscapeSession>(std::move(events), m_xtest));
    }

private:
    XtestInput m_xtest;
};

}

XtestInput xtest_input_from_environment()
{
    // Only the exact value 1 selects FromUser; an unset variable or any other value keeps XTEST
    // input treated as injected.
    char const* value = std::getenv("TOVRELIN_XTEST_IS_USER");
    return value && std::strcmp(value, "1") == 0 ? XtestInput::FromUser : XtestInput::Injected;
}

std::unique_ptr<InputWatch> make_x11_input_watch(XtestInput xtest)
{
    return std::make_unique<X11InputWatch>(xtest);
}

}
