#include "platform/linux/x11_clipboard_owner.h"

#include "app/log.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace tovrelin::platform::linux_x11 {

std::unique_ptr<ClipboardOwner> ClipboardOwner::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        log_line("clipboard", "cannot open the X display");
        return nullptr;
    }
    return std::unique_ptr<ClipboardOwner>(new ClipboardOwner(display));
}

ClipboardOwner::ClipboardOwner(Display* display)
    : m_display(display)
{
    m_trap = std::make_unique<X11ErrorTrap>(*display);
    Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    attributes.override_redirect = True;
    m_window = XCreateWindow(display, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
    m_clipboard = intern("CLIPBOARD");
    m_clipboard_manager = intern("CLIPBOARD_MANAGER");
    m_save_targets = intern("SAVE_TARGETS");
    m_targets = intern("TARGETS");
    m_timestamp = intern("TIMESTAMP");
    m_incr = intern("INCR");
    m_atom_pair = intern("ATOM_PAIR");
    m_transfer_property = intern("TOVRELIN_CLIPBOARD");
    m_time_property = intern("TOVRELIN_TIME");
    int error_base = 0;
    if (XFixesQueryExtension(display, &m_xfixes_event_base, &error_base)) {
        XFixesSelectSelectionInput(display, m_window, m_clipboard,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask);
        m_has_xfixes = true;
    } else {
        log_line("clipboard", "the X server has no XFixes: the clipboard sequence never changes");
    }
    XSync(display, False);
}

ClipboardOwner::~ClipboardOwner()
{
    m_trap.reset();
    XDestroyWindow(m_display.get(), m_window);
}

int ClipboardOwner::prepare(std::vector<pollfd>& fds)
{
    fds.push_back(pollfd { ConnectionNumber(m_display.get()), POLLIN, 0 });
    // XPending sends what is buffered and reads what has arrived: events
    // that Xlib already read during a round trip wait in its queue, where a
    // poll of the connection does not see them.
    if (XPending(m_display.get()) > 0)
        return 0;
    return next_expiry_ms();
}

bool ClipboardOwner::dispatch(std::span<pollfd const>)
{
    dispatch_pending();
    return true;
}

void ClipboardOwner::dispatch_pending()
{
    Display* display = m_display.get();
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
    }
    expire_transfers();
    m_trap->sync_and_take();
}

Result<ClipboardSequence, std::string> ClipboardOwner::write(std::vector<ServedTarget> targets, std::optional<Time> at, bool since_snapshot)
{
    auto time = at ? at : server_time();
    if (!time)
        return std::string("Could not get a time stamp from the X server");
    // A client that took its time stamp before the snapshot but took the
    // clipboard after it passes the server's time test; the change count
    // still shows it, and its copy must not be replaced.
    if (since_snapshot && (!m_snapshot_mark || m_snapshot_mark->time != *at || sequence() != m_snapshot_mark->sequence))
        return std::string("Another program wrote the clipboard since it was saved");
    Display* display = m_display.get();
    XSetSelectionOwner(display, m_clipboard, m_window, *time);
    if (XGetSelectionOwner(display, m_clipboard) != m_window)
        return std::string("Could not place the specified text to the clipboard");
    m_content = std::move(targets);
    m_owned_since = *time;
    ++m_generation;
    m_served.clear();
    settle_own_change(*time);
    m_content_sequence = m_sequence;
    return m_sequence;
}

void ClipboardOwner::clear(std::optional<Time> at)
{
    auto time = at ? at : server_time();
    Display* display = m_display.get();
    if (XGetSelectionOwner(display, m_clipboard) == m_window && time) {
        XSetSelectionOwner(display, m_clipboard, None, *time);
        settle_own_change(*time, Window(None));
    }
    m_content.reset();
}

std::vector<std::uint64_t> ClipboardOwner::conversions_served(ClipboardSequence sequence)
{
    dispatch_pending();
    if (!m_content || m_content_sequence != sequence)
        return {};
    return m_served;
}

ClipboardSequence ClipboardOwner::sequence()
{
    XSync(m_display.get(), False);
    dispatch_pending();
    return m_sequence;
}

bool ClipboardOwner::restore(ClipboardSnapshot const& snapshot, ClipboardSequence sequence)
{
    if (!snapshot.complete)
        return false;
    // The time comes before the sequence check: a client taking the
    // clipboard between the check and our taking it back has a later
    // change time, and the server then refuses ours.
    // The names are interned first: no round trip may widen the gap
    // between the sequence check and the taking back.
    std::vector<ServedTarget> targets;
    for (auto const& item : snapshot.items) {
        Atom type = XInternAtom(m_display.get(), item.type.c_str(), False);
        targets.push_back({ XInternAtom(m_display.get(), item.target.c_str(), False), type, item.format, std::make_shared<Bytes const>(item.data) });
    }
    auto time = server_time();
    if (!time || this->sequence() != sequence)
        return false;
    if (targets.empty()) {
        clear(time);
        return true;
    }
    return write(std::move(targets), time).has_value();
}

Atom ClipboardOwner::intern(char const* name) { return XInternAtom(m_display.get(), name, False); }

std::string ClipboardOwner::atom_name(Atom atom)
{
    if (atom == None)
        return {};
    char* name = XGetAtomName(m_display.get(), atom);
    if (!name)
        return {};
    std::string out(name);
    XFree(name);
    return out;
}

// Runs the event loop until the condition holds or the deadline passes.
bool ClipboardOwner::pump_until(std::function<bool()> const& done, ClipboardClock::time_point deadline)
{
    Display* display = m_display.get();
    for (;;) {
        dispatch_pending();
        if (done())
            return true;
        auto now = ClipboardClock::now();
        if (now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        poll(&fd, 1, XQLength(display) > 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 100)));
    }
}

// A time stamp from the server, as ICCCM asks for ownership changes: the
// time of a zero-length append to our own window's property.
std::optional<Time> ClipboardOwner::server_time()
{
    m_property_events.clear();
    XChangeProperty(m_display.get(), m_window, m_time_property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    std::optional<Time> time;
    pump_until([&] {
        for (auto const& event : m_property_events)
            if (event.atom == m_time_property) {
                time = event.time;
                return true;
            }
        return false;
    },
        ClipboardClock::now() + takeover_wait);
    return time;
}

// Waits until the owner-change notice of our own change (to our window,
// or to None for a clear) has been counted, so that the sequence answered
// for a write includes it.
void ClipboardOwner::settle_own_change(Time time, std::optional<Window> owner)
{
    if (!m_has_xfixes)
        return;
    Window expected = owner.value_or(m_window);
    m_last_own_change.reset();
    pump_until([&] { return m_last_own_change && m_last_own_change->first == expected && m_last_own_change->second == time; }, ClipboardClock::now() + takeover_wait);
}

void ClipboardOwner::dispatch(XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        serve(event.xselectionrequest);
        return;
    case SelectionClear:
        if (event.xselectionclear.selection == m_clipboard) {
            m_content.reset();
            m_served.clear();
        }
        return;
    case SelectionNotify:
        if (event.xselection.requestor == m_window)
            m_selection_replies.push_back(event.xselection);
        return;
    case PropertyNotify:
        if (event.xproperty.window == m_window) {
            m_property_events.push_back({ event.xproperty.atom, event.xproperty.state, event.xproperty.time });
            if (m_property_events.size() > 64)
                m_property_events.pop_front();
        } else if (event.xproperty.state == PropertyDelete) {
            continue_transfer(event.xproperty.window, event.xproperty.atom);
        }
        return;
    default:
        if (m_has_xfixes && event.type == m_xfixes_event_base + XFixesSelectionNotify) {
            auto const& notice = reinterpret_cast<XFixesSelectionNotifyEvent const&>(event);
            if (notice.selection == m_clipboard) {
                ++m_sequence;
                Window owner = notice.subtype == XFixesSetSelectionOwnerNotify ? notice.owner : None;
                m_last_own_change = std::make_pair(owner, notice.selection_timestamp);
            }
        }
        return;
    }
}

}
