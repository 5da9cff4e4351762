#include "platform/linux/x11_clipboard_owner.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tovrelin::platform::linux_x11 {

namespace {

// Targets that describe the selection rather than hold its content: a
// snapshot skips them safely and our owner answers them itself.
constexpr char const* meta_targets[] = {
    "TARGETS",
    "MULTIPLE",
    "TIMESTAMP",
    "SAVE_TARGETS",
    "DELETE",
    "INSERT_SELECTION",
    "INSERT_PROPERTY",
};
// Answers that name server resources (the counterpart of handle formats):
// they do not outlive their owner, so a snapshot holding them is incomplete.
constexpr char const* resource_types[] = { "PIXMAP", "DRAWABLE", "BITMAP", "WINDOW", "COLORMAP" };

template<std::size_t N>
bool is_one_of(std::string const& name, char const* const (&list)[N])
{
    for (char const* entry : list)
        if (name == entry)
            return true;
    return false;
}

}

ClipboardSnapshot ClipboardOwner::snapshot(SnapshotBounds bounds)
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

    auto deadline = ClipboardClock::now() + bounds.total;
    // Replies echo this time: a late answer to an abandoned conversion is
    // never taken for the answer to a later one.
    m_request_time = *time;
    Atom type = None;
    int format = 0;
    Bytes targets_bytes;
    std::uint64_t total = 0;
    if (convert(m_targets, deadline, bounds.stall, total, type, format, targets_bytes) != Conversion::Done || format != 32)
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
        if (convert(target, deadline, bounds.stall, total, item_type, item_format, item.data) != Conversion::Done)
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

ClipboardSnapshot ClipboardOwner::own_snapshot()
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
bool ClipboardOwner::take_property(Atom& type, int& format, Bytes& bytes)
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
ClipboardOwner::Conversion ClipboardOwner::convert(Atom target, ClipboardClock::time_point deadline, std::chrono::milliseconds stall, std::uint64_t& total, Atom& type, int& format, Bytes& out)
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
    },
        std::min(deadline, ClipboardClock::now() + stall));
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
        },
            std::min(deadline, ClipboardClock::now() + stall));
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

}
