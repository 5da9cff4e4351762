#pragma once

#include "app/result.h"
#include "platform/clipboard.h"
#include "platform/linux/owner_thread.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_error_trap.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrelin::platform::linux_x11 {

using ClipboardClock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Bounds of the owner's work besides a snapshot's (SnapshotBounds): an
// outgoing transfer the requestor stops reading is dropped after
// `transfer_stall`.
inline constexpr std::chrono::milliseconds takeover_wait { 1000 };
inline constexpr std::chrono::milliseconds handover_wait { 3000 };
inline constexpr std::chrono::milliseconds transfer_stall { 5000 };
// Data above this size is sent in INCR chunks of this size.
inline constexpr std::size_t incr_chunk_bytes = 256 * 1024;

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

// Xlib hands 32-bit items as longs and 16-bit ones as shorts; we keep them as
// four and two bytes each.
Bytes pack_items(unsigned char const* data, unsigned long count, int format);
// The same items as Xlib wants them for XChangeProperty.
std::vector<unsigned char> unpack_items(Bytes const& bytes, std::size_t offset, std::size_t length, int format, int& count);
std::size_t unit_bytes(int format);

// The owner thread's X connection with its hidden window: it takes and
// serves the CLIPBOARD selection, reads other owners' content and hands ours
// to a clipboard manager. Every method runs on the owner thread.
//
// The jobs live in their own files: x11_clipboard_owner.cpp (the connection,
// events, ownership and sequence), x11_clipboard_snapshot.cpp (reading
// another owner's content, INCR included), x11_clipboard_serving.cpp
// (answering requestors, INCR transfers out) and x11_clipboard_handover.cpp
// (the hand-over to a clipboard manager).
class ClipboardOwner final : public linux_owner::OwnedConnection {
public:
    // Opens the connection and the hidden window; nothing when the X server
    // cannot be reached.
    static std::unique_ptr<ClipboardOwner> open();
    ~ClipboardOwner() override;

    int prepare(std::vector<pollfd>& fds) override;
    bool dispatch(std::span<pollfd const> fds) override;

    // `at` is the time the ownership is taken as of; the server ignores it
    // when another client took the clipboard after that time.
    // `since_snapshot`: `at` is the last snapshot's time, and the write is
    // refused when the clipboard changed after that snapshot.
    Result<ClipboardSequence, std::string> write(std::vector<ServedTarget> targets, std::optional<Time> at = std::nullopt, bool since_snapshot = false);
    void clear(std::optional<Time> at = std::nullopt);
    std::vector<std::uint64_t> conversions_served(ClipboardSequence sequence);
    ClipboardSequence sequence();
    ClipboardSnapshot snapshot(SnapshotBounds bounds);
    bool restore(ClipboardSnapshot const& snapshot, ClipboardSequence sequence);
    // Offers the content to a running clipboard manager and serves its
    // conversions until it says it is done, or the wait is over.
    void hand_over();

    Atom intern(char const* name);

private:
    explicit ClipboardOwner(Display* display);

    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    struct PropertyEvent {
        Atom atom;
        int state;
        Time time;
    };
    struct OutgoingTransfer {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        int format = 8;
        std::shared_ptr<Bytes const> data;
        std::size_t offset = 0;
        ClipboardClock::time_point last_activity;
        // The write whose content is sent; counts as served once complete.
        std::uint64_t generation = 0;
        bool carries_content = true;
    };
    enum class Conversion { Done,
        Refused,
        TimedOut,
        TooLarge };

    // The owner: events and their waits.
    void dispatch_pending();
    void dispatch(XEvent& event);
    bool pump_until(std::function<bool()> const& done, ClipboardClock::time_point deadline);
    std::optional<Time> server_time();
    void settle_own_change(Time time, std::optional<Window> owner = std::nullopt);
    std::string atom_name(Atom atom);

    // Reading another owner's content.
    ClipboardSnapshot own_snapshot();
    bool take_property(Atom& type, int& format, Bytes& bytes);
    Conversion convert(Atom target, ClipboardClock::time_point deadline, std::chrono::milliseconds stall, std::uint64_t& total, Atom& type, int& format, Bytes& out);

    // Serving our content.
    void serve(XSelectionRequestEvent const& request);
    void put_items(Window requestor, Atom property, Atom type, int format, Bytes const& data, std::size_t offset, std::size_t length);
    void start_transfer(Window requestor, Atom property, ServedTarget const& served);
    void continue_transfer(Window requestor, Atom property);
    void stop_watching(Window requestor);
    void expire_transfers();
    // Milliseconds until the oldest transfer expires; -1 with none.
    int next_expiry_ms() const;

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

}
