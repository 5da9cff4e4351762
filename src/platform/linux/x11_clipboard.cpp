#include "platform/linux/x11_clipboard.h"

#include "app/log.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/thread_name.h"
#include "text/latin1.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tovrelin::platform::linux_x11 {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Bounds of the owner's work. A conversion that makes no progress for
// `conversion_stall` is abandoned; a whole snapshot never takes longer than
// `snapshot_budget`; callers wait at most `call_margin` beyond the work's own
// bound.
constexpr auto conversion_stall = 1000ms;
constexpr auto snapshot_budget = 4000ms;
constexpr auto takeover_wait = 1000ms;
constexpr auto handover_wait = 3000ms;
constexpr auto transfer_stall = 5000ms;
constexpr auto call_margin = 1000ms;
// Data above this size is sent in INCR chunks of this size.
constexpr std::size_t incr_chunk_bytes = 256 * 1024;

// Targets that describe the selection rather than hold its content: a
// snapshot skips them safely and our owner answers them itself.
constexpr char const* meta_targets[] = {
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
};
// Answers that name server resources (the counterpart of handle formats):
// they do not outlive their owner, so a snapshot holding them is incomplete.
constexpr char const* resource_types[] = { "PIXMAP", "DRAWABLE", "BITMAP", "WINDOW", "COLORMAP" };

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// One served target; its bytes are shared with the transfers still sending them.
struct ServedTarget {
    Atom target = None;
    Atom type = None;
    int format = 8;
    std::shared_ptr<Bytes const> data;
    // False for marks beside the content (the history hint): a requestor
    // reading only those has not read the text.
    bool carries_content = true;
};

struct OutgoingTransfer {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    int format = 8;
    std::shared_ptr<Bytes const> data;
    std::size_t offset = 0;
    bool finished = false;
    Clock::time_point last_activity;
    // The write whose content is sent; counts as served once complete.
    std::uint64_t generation = 0;
    bool carries_content = true;
};

struct PropertyEvent {
    Atom atom;
    int state;
    Time time;
};

enum class Conversion { Done, Refused, TimedOut, TooLarge };

// Xlib hands 32-bit items as longs; we keep them as four bytes each.
Bytes pack_items(unsigned char const* data, unsigned long count, int format)
{
    if (format == 32) {
        Bytes out(count * 4);
        auto const* longs = reinterpret_cast<long const*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            auto value = static_cast<std::uint32_t>(longs[i]);
            std::memcpy(out.data() + i * 4, &value, 4);
        }
        return out;
    }
    std::size_t unit = format == 16 ? sizeof(short) : 1;
    Bytes out(count * (format == 16 ? 2 : 1));
    if (format == 16) {
        auto const* shorts = reinterpret_cast<short const*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            auto value = static_cast<std::uint16_t>(shorts[i]);
            std::memcpy(out.data() + i * 2, &value, 2);
        }
    } else {
        std::memcpy(out.data(), data, count * unit);
    }
    return out;
}

// The same items as Xlib wants them for XChangeProperty.
std::vector<unsigned char> unpack_items(Bytes const& bytes, std::size_t offset, std::size_t length, int format, int& count)
{
    if (format == 32) {
        std::size_t items = length / 4;
        std::vector<unsigned char> out(items * sizeof(long));
        auto* longs = reinterpret_cast<long*>(out.data());
        for (std::size_t i = 0; i < items; ++i) {
            std::uint32_t value;
            std::memcpy(&value, bytes.data() + offset + i * 4, 4);
            longs[i] = static_cast<long>(value);
        }
        count = static_cast<int>(items);
        return out;
    }
    if (format == 16) {
        std::size_t items = length / 2;
        std::vector<unsigned char> out(items * sizeof(short));
        auto* shorts = reinterpret_cast<short*>(out.data());
        for (std::size_t i = 0; i < items; ++i) {
            std::uint16_t value;
            std::memcpy(&value, bytes.data() + offset + i * 2, 2);
            shorts[i] = static_cast<short>(value);
        }
        count = static_cast<int>(items);
        return out;
    }
    count = static_cast<int>(length);
    return std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

std::size_t unit_bytes(int format) { return format == 32 ? 4 : format == 16 ? 2 : 1; }

// Everything the owner thread touches; used only on that thread.
class Owner {
public:
    // Opens the connection and the hidden window; nothing when the X server
    // cannot be reached.
    static std::unique_ptr<Owner> open()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        return std::unique_ptr<Owner>(new Owner(display));
    }

    ~Owner()
    {
        m_trap.reset();
        XDestroyWindow(m_display.get(), m_window);
    }

    int connection_fd() const { return ConnectionNumber(m_display.get()); }
    // Events that Xlib already read during a round trip wait in its queue,
    // where a poll of the connection does not see them.
    bool events_queued() const { return XQLength(m_display.get()) > 0; }

    void dispatch_pending()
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

    // `at` is the time the ownership is taken as of; the server ignores it
    // when another client took the clipboard after that time.
    // `since_snapshot`: `at` is the last snapshot's time, and the write is
    // refused when the clipboard changed after that snapshot.
    Result<ClipboardSequence, std::string> write(std::vector<ServedTarget> targets, std::optional<Time> at = std::nullopt, bool since_snapshot = false)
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

    void clear(std::optional<Time> at = std::nullopt)
    {
        auto time = at ? at : server_time();
        Display* display = m_display.get();
        if (XGetSelectionOwner(display, m_clipboard) == m_window && time) {
            XSetSelectionOwner(display, m_clipboard, None, *time);
            settle_own_change(*time, Window(None));
        }
        m_content.reset();
    }

    std::vector<std::uint64_t> conversions_served(ClipboardSequence sequence)
    {
        dispatch_pending();
        if (!m_content || m_content_sequence != sequence)
            return {};
        return m_served;
    }

    ClipboardSequence sequence()
    {
        XSync(m_display.get(), False);
        dispatch_pending();
        return m_sequence;
    }

    ClipboardSnapshot snapshot()
    {
        ClipboardSnapshot snapshot;
        Display* display = m_display.get();
        // Before the owner is asked: a write as of this time is refused by
        // the server once anyone has taken the clipboard since.
        auto time = server_time();
        if (!time)
            return snapshot;
        snapshot.taken_at = *time;
        m_snapshot_mark = SnapshotMark { *time, sequence() };
        Window owner = XGetSelectionOwner(display, m_clipboard);
        if (owner == None) {
            snapshot.complete = true;
            return snapshot;
        }
        if (owner == m_window && m_content) {
            auto own = own_snapshot();
            own.taken_at = *time;
            return own;
        }

        auto deadline = Clock::now() + snapshot_budget;
        // Replies echo this time: a late answer to an abandoned conversion is
        // never taken for the answer to a later one.
        m_request_time = *time;
        Atom type = None;
        int format = 0;
        Bytes targets_bytes;
        std::uint64_t total = 0;
        if (convert(m_targets, deadline, total, type, format, targets_bytes) != Conversion::Done || format != 32)
            return snapshot;
        std::vector<Atom> targets;
        for (std::size_t i = 0; i + 4 <= targets_bytes.size(); i += 4) {
            std::uint32_t atom;
            std::memcpy(&atom, targets_bytes.data() + i, 4);
            targets.push_back(atom);
        }
        total = 0;
        std::vector<Atom> seen;
        for (Atom target : targets) {
            if (target == None || std::find(seen.begin(), seen.end(), target) != seen.end())
                continue;
            seen.push_back(target);
            std::string name = atom_name(target);
            if (is_one_of(name, meta_targets))
                continue;
            ClipboardItem item;
            item.target = name;
            Atom item_type = None;
            int item_format = 0;
            if (convert(target, deadline, total, item_type, item_format, item.data) != Conversion::Done)
                return snapshot;
            item.type = atom_name(item_type);
            item.format = item_format;
            if (is_one_of(item.type, resource_types))
                return snapshot;
            snapshot.items.push_back(std::move(item));
        }
        snapshot.complete = true;
        return snapshot;
    }

    bool restore(ClipboardSnapshot const& snapshot, ClipboardSequence sequence)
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

    // Offers the content to a running clipboard manager and serves its
    // conversions until it says it is done, or the wait is over.
    void hand_over()
    {
        Display* display = m_display.get();
        if (!m_content || XGetSelectionOwner(display, m_clipboard) != m_window)
            return;
        if (XGetSelectionOwner(display, m_clipboard_manager) == None)
            return;
        m_selection_replies.clear();
        XConvertSelection(display, m_clipboard_manager, m_save_targets, m_transfer_property, m_window, CurrentTime);
        bool answered = pump_until([&] {
            for (auto const& reply : m_selection_replies)
                if (reply.selection == m_clipboard_manager)
                    return true;
            return false;
        }, Clock::now() + handover_wait);
        if (!answered)
            log_line("clipboard", "the clipboard manager did not take the content in time");
    }

    Atom intern(char const* name) { return XInternAtom(m_display.get(), name, False); }

private:
    explicit Owner(Display* display)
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

    template<std::size_t N>
    static bool is_one_of(std::string const& name, char const* const (&list)[N])
    {
        for (char const* entry : list)
            if (name == entry)
                return true;
        return false;
    }

    std::string atom_name(Atom atom)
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
    bool pump_until(std::function<bool()> const& done, Clock::time_point deadline)
    {
        Display* display = m_display.get();
        for (;;) {
            dispatch_pending();
            if (done())
                return true;
            auto now = Clock::now();
            if (now >= deadline)
                return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd fd { ConnectionNumber(display), POLLIN, 0 };
            poll(&fd, 1, events_queued() ? 0 : static_cast<int>(std::min<long long>(left + 1, 100)));
        }
    }

    // A time stamp from the server, as ICCCM asks for ownership changes: the
    // time of a zero-length append to our own window's property.
    std::optional<Time> server_time()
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
        }, Clock::now() + takeover_wait);
        return time;
    }

    // Waits until the owner-change notice of our own change (to our window,
    // or to None for a clear) has been counted, so that the sequence answered
    // for a write includes it.
    void settle_own_change(Time time, std::optional<Window> owner = std::nullopt)
    {
        if (!m_has_xfixes)
            return;
        Window expected = owner.value_or(m_window);
        m_last_own_change.reset();
        pump_until([&] { return m_last_own_change && m_last_own_change->first == expected && m_last_own_change->second == time; }, Clock::now() + takeover_wait);
    }

    ClipboardSnapshot own_snapshot()
    {
        ClipboardSnapshot snapshot;
        std::uint64_t total = 0;
        for (auto const& served : *m_content) {
            total += served.data->size();
            if (total > clipboard_snapshot_limit_bytes)
                return snapshot;
            snapshot.items.push_back({ atom_name(served.target), atom_name(served.type), served.format, *served.data });
        }
        snapshot.complete = true;
        return snapshot;
    }

    // Reads (and deletes) our transfer property; nothing when it is not there.
    bool take_property(Atom& type, int& format, Bytes& bytes)
    {
        Atom actual_type = None;
        int actual_format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(m_display.get(), m_window, m_transfer_property, 0, LONG_MAX / 4, True, AnyPropertyType,
            &actual_type, &actual_format, &count, &remaining, &data);
        if (status != Success || actual_type == None) {
            if (data)
                XFree(data);
            return false;
        }
        type = actual_type;
        format = actual_format;
        bytes = data ? pack_items(data, count, actual_format) : Bytes {};
        if (data)
            XFree(data);
        return true;
    }

    // Converts the clipboard to one target into our property, following INCR.
    Conversion convert(Atom target, Clock::time_point deadline, std::uint64_t& total, Atom& type, int& format, Bytes& out)
    {
        Display* display = m_display.get();
        XDeleteProperty(display, m_window, m_transfer_property);
        m_selection_replies.clear();
        XConvertSelection(display, m_clipboard, target, m_transfer_property, m_window, m_request_time);
        std::optional<XSelectionEvent> reply;
        bool answered = pump_until([&] {
            for (auto const& r : m_selection_replies)
                if (r.selection == m_clipboard && r.target == target && r.time == m_request_time) {
                    reply = r;
                    return true;
                }
            return false;
        }, std::min(deadline, Clock::now() + conversion_stall));
        if (!answered)
            return Conversion::TimedOut;
        if (reply->property == None)
            return Conversion::Refused;
        // Events about the property up to here belong to the owner's first
        // write; what follows our delete is the transfer.
        m_property_events.clear();
        if (!take_property(type, format, out))
            return Conversion::Refused;
        if (type != m_incr) {
            total += out.size();
            return total > clipboard_snapshot_limit_bytes ? Conversion::TooLarge : Conversion::Done;
        }
        out.clear();
        for (;;) {
            bool chunk_ready = pump_until([&] {
                for (auto const& event : m_property_events)
                    if (event.atom == m_transfer_property && event.state == PropertyNewValue)
                        return true;
                return false;
            }, std::min(deadline, Clock::now() + conversion_stall));
            if (!chunk_ready) {
                XDeleteProperty(display, m_window, m_transfer_property);
                return Conversion::TimedOut;
            }
            m_property_events.clear();
            Bytes chunk;
            Atom chunk_type = None;
            int chunk_format = 8;
            if (!take_property(chunk_type, chunk_format, chunk))
                continue;
            if (chunk.empty())
                return Conversion::Done;
            type = chunk_type;
            format = chunk_format;
            total += chunk.size();
            if (total > clipboard_snapshot_limit_bytes) {
                XDeleteProperty(display, m_window, m_transfer_property);
                return Conversion::TooLarge;
            }
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
    }

    void dispatch(XEvent& event)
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

    void serve(XSelectionRequestEvent const& request)
    {
        Display* display = m_display.get();
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Obsolete requestors name no property: the target stands for it.
        Atom property = request.property == None ? request.target : request.property;
        if (request.selection == m_clipboard && m_content && request.owner == m_window) {
            if (request.target == m_targets) {
                std::vector<long> atoms { static_cast<long>(m_targets), static_cast<long>(m_timestamp) };
                for (auto const& served : *m_content)
                    atoms.push_back(static_cast<long>(served.target));
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(atoms.data()), static_cast<int>(atoms.size()));
                reply.property = property;
            } else if (request.target == m_timestamp) {
                long time = static_cast<long>(m_owned_since);
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(&time), 1);
                reply.property = property;
            } else {
                for (auto const& served : *m_content) {
                    if (served.target != request.target)
                        continue;
                    if (served.data->size() > incr_chunk_bytes) {
                        start_transfer(request.requestor, property, served);
                    } else {
                        put_items(request.requestor, property, served.type, served.format, *served.data, 0, served.data->size());
                        if (served.carries_content)
                            m_served.push_back(request.requestor);
                    }
                    reply.property = property;
                    break;
                }
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        // A requestor that vanished meanwhile only costs an error here.
        m_trap->sync_and_take();
    }

    void put_items(Window requestor, Atom property, Atom type, int format, Bytes const& data, std::size_t offset, std::size_t length)
    {
        int count = 0;
        auto items = unpack_items(data, offset, length, format, count);
        XChangeProperty(m_display.get(), requestor, property, type, format, PropModeReplace, items.data(), count);
    }

    void start_transfer(Window requestor, Atom property, ServedTarget const& served)
    {
        Display* display = m_display.get();
        XSelectInput(display, requestor, PropertyChangeMask);
        long size = static_cast<long>(served.data->size());
        XChangeProperty(display, requestor, property, m_incr, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(&size), 1);
        m_transfers.push_back({ requestor, property, served.type, served.format, served.data, 0, false, Clock::now(), m_generation, served.carries_content });
    }

    void continue_transfer(Window requestor, Atom property)
    {
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            it->last_activity = Clock::now();
            std::size_t left = it->data->size() - it->offset;
            if (left > 0) {
                std::size_t length = std::min(left, incr_chunk_bytes);
                length -= length % unit_bytes(it->format);
                put_items(requestor, property, it->type, it->format, *it->data, it->offset, length);
                it->offset += length;
                if (length == 0)
                    it->offset = it->data->size();
            } else {
                // The empty chunk ends the transfer.
                put_items(requestor, property, it->type, it->format, *it->data, 0, 0);
                if (it->carries_content && it->generation == m_generation)
                    m_served.push_back(requestor);
                m_transfers.erase(it);
                stop_watching(requestor);
            }
            m_trap->sync_and_take();
            return;
        }
    }

    void stop_watching(Window requestor)
    {
        for (auto const& transfer : m_transfers)
            if (transfer.requestor == requestor)
                return;
        XSelectInput(m_display.get(), requestor, NoEventMask);
    }

    void expire_transfers()
    {
        auto now = Clock::now();
        for (auto it = m_transfers.begin(); it != m_transfers.end();) {
            if (now - it->last_activity > transfer_stall) {
                Window requestor = it->requestor;
                it = m_transfers.erase(it);
                stop_watching(requestor);
            } else {
                ++it;
            }
        }
    }

    std::unique_ptr<Display, DisplayCloser> m_display;
    std::unique_ptr<X11ErrorTrap> m_trap;
    // The time and change count of the last snapshot: a write as of that
    // time is the insertion's, which must not replace a newer copy.
    struct SnapshotMark {
        Time time;
        ClipboardSequence sequence;
    };
    std::optional<SnapshotMark> m_snapshot_mark;
    Window m_window = None;
    Atom m_clipboard = None;
    Atom m_clipboard_manager = None;
    Atom m_save_targets = None;
    Atom m_targets = None;
    Atom m_timestamp = None;
    Atom m_incr = None;
    Atom m_atom_pair = None;
    Atom m_transfer_property = None;
    Atom m_time_property = None;
    int m_xfixes_event_base = 0;
    bool m_has_xfixes = false;

    ClipboardSequence m_sequence = 0;
    std::optional<std::pair<Window, Time>> m_last_own_change;
    std::optional<std::vector<ServedTarget>> m_content;
    // Counts the writes; the sequence number the current content got, and
    // the requestors that have been sent it.
    std::uint64_t m_generation = 0;
    ClipboardSequence m_content_sequence = 0;
    std::vector<std::uint64_t> m_served;
    Time m_owned_since = CurrentTime;
    Time m_request_time = CurrentTime;
    std::vector<OutgoingTransfer> m_transfers;
    std::deque<PropertyEvent> m_property_events;
    std::vector<XSelectionEvent> m_selection_replies;
};

// The owner thread and the queue of work handed to it.
class X11Clipboard final : public Clipboard {
public:
    X11Clipboard()
    {
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~X11Clipboard() override
    {
        if (running())
            call<bool>([](Owner& owner) {
                owner.hand_over();
                return true;
            }, handover_wait + call_margin);
        stop();
        if (m_wake >= 0)
            close(m_wake);
    }

    Result<ClipboardSequence, std::string> write_text(ClipboardText const& content) override
    {
        auto answer = call<Result<ClipboardSequence, std::string>>([content](Owner& owner) {
            auto text = std::make_shared<Bytes const>(content.text.begin(), content.text.end());
            Atom utf8 = owner.intern("UTF8_STRING");
            std::vector<ServedTarget> targets {
                { utf8, utf8, 8, text },
                { owner.intern("text/plain;charset=utf-8"), utf8, 8, text },
                { owner.intern("text/plain"), utf8, 8, text },
                { owner.intern("TEXT"), utf8, 8, text },
                { XA_STRING, XA_STRING, 8, std::make_shared<Bytes const>(text::latin1_of(content.text)) },
            };
            if (content.html) {
                Atom html = owner.intern("text/html");
                targets.push_back({ html, html, 8, std::make_shared<Bytes const>(content.html->begin(), content.html->end()) });
            }
            if (content.rtf) {
                Atom rtf = owner.intern("text/rtf");
                targets.push_back({ rtf, rtf, 8, std::make_shared<Bytes const>(content.rtf->begin(), content.rtf->end()) });
            }
            if (content.history == ClipboardHistory::Exclude) {
                Atom hint = owner.intern("x-kde-passwordManagerHint");
                std::string const secret = "secret";
                targets.push_back({ hint, hint, 8, std::make_shared<Bytes const>(secret.begin(), secret.end()), false });
            }
            std::optional<Time> as_of;
            if (content.unchanged_since)
                as_of = static_cast<Time>(*content.unchanged_since);
            return owner.write(std::move(targets), as_of, as_of.has_value());
        }, 2 * takeover_wait + call_margin);
        if (!answer)
            return std::string("The X clipboard could not be reached");
        return std::move(*answer);
    }

    ClipboardSnapshot snapshot() override
    {
        auto answer = call<ClipboardSnapshot>([](Owner& owner) { return owner.snapshot(); }, snapshot_budget + call_margin);
        return answer ? std::move(*answer) : ClipboardSnapshot {};
    }

    bool restore(ClipboardSnapshot const& snapshot, ClipboardSequence sequence) override
    {
        // The task keeps its own copy: it may outlive a caller that stopped waiting.
        auto answer = call<bool>([snapshot, sequence](Owner& owner) { return owner.restore(snapshot, sequence); }, 2 * takeover_wait + call_margin);
        return answer.value_or(false);
    }

    std::optional<ClipboardSequence> sequence() override
    {
        return call<ClipboardSequence>([](Owner& owner) { return owner.sequence(); }, call_margin);
    }

    std::vector<std::uint64_t> conversions_served(ClipboardSequence sequence) override
    {
        auto answer = call<std::vector<std::uint64_t>>([sequence](Owner& owner) { return owner.conversions_served(sequence); }, call_margin);
        return answer.value_or(std::vector<std::uint64_t> {});
    }

private:
    bool running()
    {
        std::lock_guard lock(m_mutex);
        return m_thread.joinable() && !m_finished;
    }

    // Runs `work` on the owner thread, starting it when needed, and waits at
    // most `timeout` for its answer. Tasks own what they captured: one whose
    // caller stopped waiting still runs to its end.
    template<typename T>
    std::optional<T> call(std::function<T(Owner&)> work, std::chrono::milliseconds timeout)
    {
        if (!start())
            return std::nullopt;
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> future = promise->get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back([work = std::move(work), promise](Owner& owner) {
                try {
                    promise->set_value(work(owner));
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            });
        }
        std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        if (future.wait_for(timeout) != std::future_status::ready) {
            log_line("clipboard", "the clipboard owner did not answer in time");
            return std::nullopt;
        }
        try {
            return future.get();
        } catch (std::exception const& error) {
            log_line("clipboard", std::string("clipboard work failed: ") + error.what());
            return std::nullopt;
        }
    }

    bool start()
    {
        std::unique_lock lock(m_mutex);
        if (m_thread.joinable() && !m_finished)
            return true;
        if (m_thread.joinable()) {
            m_thread.join();
            m_thread = {};
        }
        m_finished = false;
        m_started.reset();
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
        m_changed.wait_for(lock, 5s, [&] { return m_started.has_value() || m_finished; });
        return m_started.value_or(false);
    }

    void stop()
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_thread.request_stop();
        std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        if (m_changed.wait_for(lock, 2s, [&] { return m_finished; })) {
            lock.unlock();
            m_thread.join();
        } else {
            log_line("clipboard", "the clipboard owner did not stop in time");
            m_thread.detach();
        }
    }

    void run(std::stop_token stop)
    {
        try {
            set_current_thread_name("tovrelin-clip");
            auto owner = Owner::open();
            {
                std::lock_guard lock(m_mutex);
                m_started = owner != nullptr;
                if (!owner)
                    m_finished = true;
            }
            m_changed.notify_all();
            if (!owner) {
                log_line("clipboard", "cannot open the X display");
                return;
            }
            while (!stop.stop_requested()) {
                pollfd fds[2] = { { owner->connection_fd(), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
                poll(fds, 2, owner->events_queued() ? 0 : 1000);
                std::uint64_t count;
                (void)!read(m_wake, &count, sizeof count);
                owner->dispatch_pending();
                std::deque<std::function<void(Owner&)>> tasks;
                {
                    std::lock_guard lock(m_mutex);
                    tasks.swap(m_tasks);
                }
                for (auto& task : tasks)
                    task(*owner);
            }
        } catch (std::exception const& error) {
            log_line("clipboard", std::string("the clipboard owner failed: ") + error.what());
        } catch (...) {
            log_line("clipboard", "the clipboard owner failed");
        }
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_started = m_started.value_or(false);
            m_tasks.clear();
        }
        m_changed.notify_all();
    }

    int m_wake = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void(Owner&)>> m_tasks;
    std::optional<bool> m_started;
    bool m_finished = false;
    std::jthread m_thread;
};

}

std::unique_ptr<Clipboard> make_clipboard() { return std::make_unique<X11Clipboard>(); }

}
