/*
 * Passes our CLIPBOARD content to a running clipboard manager by asking it to convert
 * SAVE_TARGETS. The event loop then serves the manager's requests until its reply arrives or
 * handover_wait passes.
 */
#include "platform/linux/x11_clipboard_owner.h"

#include "app/log.h"

namespace tovrelin::platform::linux_x11 {

void ClipboardOwner::hand_over()
{
    Display* display = m_display.get();
    // Nothing to hand over if we hold no content or another client now owns CLIPBOARD.
    if (!m_content || XGetSelectionOwner(display, m_clipboard) != m_window)
        return;
    if (XGetSelectionOwner(display, m_clipboard_manager) == None)
        return;
    // Old replies are cleared so that only the manager's answer to this request ends the wait.
    m_selection_replies.clear();
    XConvertSelection(display, m_clipboard_manager, m_save_targets, m_transfer_property, m_window, CurrentTime);
    bool answered = pump_until([&] {
        for (auto const& reply : m_selection_replies)
            if (reply.selection == m_clipboard_manager)
                return true;
        return false;
    },
        ClipboardClock::now() + handover_wait);
    if (!answered)
        log_line("clipboard", "the clipboard manager did not take the content in time");
}

}
