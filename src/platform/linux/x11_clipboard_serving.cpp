/*
 * Answers selection requests for the clipboard while this process owns it. serve replies to
 * TARGETS with the served target list, to TIMESTAMP with the ownership time, and to a served
 * target with its data; data larger than incr_chunk_bytes goes to start_transfer, which writes the
 * total size under the INCR type and records the transfer in m_transfers. Each continue_transfer
 * call for that requestor and property then writes the next chunk, and an empty chunk ends it.
 * expire_transfers drops idle transfers, and next_expiry_ms says when that check is next due.
 */
#include "platform/linux/x11_clipboard_owner.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>

namespace tovrelin::platform::linux_x11 {

void ClipboardOwner::serve(XSelectionRequestEvent const& request)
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
    // Any other request, including one for a selection we no longer hold, falls through with
    // property None, which the reply reports as a refusal.
    if (request.selection == m_clipboard && m_content && request.owner == m_window) {
        if (request.target == m_targets) {
            // TARGETS and TIMESTAMP lead the list because serve answers them itself; with two
            // served targets the property holds four atoms. Format 32 data is passed to Xlib as
            // longs.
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
                // A target exactly incr_chunk_bytes long still goes out in one piece.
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
    // The reply is sent in every case, so the requestor is never left waiting.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    // A requestor that vanished meanwhile only costs an error here.
    m_trap->sync_and_take();
}

void ClipboardOwner::put_items(Window requestor, Atom property, Atom type, int format, Bytes const& data, std::size_t offset, std::size_t length)
{
    int count = 0;
    auto items = unpack_items(data, offset, length, format, count);
    XChangeProperty(m_display.get(), requestor, property, type, format, PropModeReplace, items.data(), count);
}

void ClipboardOwner::start_transfer(Window requestor, Atom property, ServedTarget const& served)
{
    Display* display = m_display.get();
    // Property changes on the requestor's window must reach us: its deletion of the property is
    // what asks for the next chunk.
    XSelectInput(display, requestor, PropertyChangeMask);
    long size = static_cast<long>(served.data->size());
    XChangeProperty(display, requestor, property, m_incr, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(&size), 1);
    // The transfer starts at offset 0 and keeps the generation it began in, which is checked when
    // it completes.
    m_transfers.push_back({ requestor, property, served.type, served.format, served.data, 0, ClipboardClock::now(), m_generation, served.carries_content });
}

void ClipboardOwner::continue_transfer(Window requestor, Atom property)
{
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->requestor != requestor || it->property != property)
            continue;
        it->last_activity = ClipboardClock::now();
        std::size_t left = it->data->size() - it->offset;
        if (left > 0) {
            std::size_t length = std::min(left, incr_chunk_bytes);
            // Chunks hold whole items only; if unit_bytes gives 4 and 10 bytes are left, 8 are
            // written.
            length -= length % unit_bytes(it->format);
            put_items(requestor, property, it->type, it->format, *it->data, it->offset, length);
            it->offset += length;
            // When fewer bytes than one item remain, the offset jumps to the end so that the next
            // call takes the ending branch.
            if (length == 0)
                it->offset = it->data->size();
        } else {
            // The empty chunk ends the transfer.
            put_items(requestor, property, it->type, it->format, *it->data, 0, 0);
            // A transfer that began under older content is not counted as served.
            if (it->carries_content && it->generation == m_generation)
                m_served.push_back(requestor);
            m_transfers.erase(it);
            stop_watching(requestor);
        }
        m_trap->sync_and_take();
        return;
    }
}

// The window stays watched while another transfer to the same requestor remains.
void ClipboardOwner::stop_watching(Window requestor)
{
    for (auto const& transfer : m_transfers)
        if (transfer.requestor == requestor)
            return;
    XSelectInput(m_display.get(), requestor, NoEventMask);
}

void ClipboardOwner::expire_transfers()
{
    auto now = ClipboardClock::now();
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

// Returns -1 when no transfer is pending. With a 5000 ms stall limit and the oldest activity 4200
// ms ago, it returns 801; an overdue transfer gives 0.
int ClipboardOwner::next_expiry_ms() const
{
    if (m_transfers.empty())
        return -1;
    auto oldest = m_transfers.front().last_activity;
    for (auto const& transfer : m_transfers)
        oldest = std::min(oldest, transfer.last_activity);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(oldest + transfer_stall - ClipboardClock::now()).count();
    // One more millisecond, so that the transfer has expired when the wait ends.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, INT_MAX));
}

}
