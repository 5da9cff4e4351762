/*
 * Splits one GLib main context iteration around the caller's own poll. prepare asks the sources
 * for their descriptors and a timeout, storing the priority and descriptors in members. dispatch
 * copies the poll results back into those stored descriptors, then checks and dispatches. A
 * dispatch with no prepare before it does nothing.
 */
#include "platform/linux/glib_context_wait.h"

namespace tovrelin::platform::linux_glib {

int GMainContextWait::prepare(std::vector<pollfd>& fds)
{
    // ready is true when a source can be dispatched without waiting. m_priority is kept for the
    // query and the later check.
    bool const ready = g_main_context_prepare(m_context, &m_priority);
    gint timeout_ms = -1;
    // query reports how many descriptors exist even when the array is too small; the loop grows
    // the array and asks again. Example: 6 descriptors with 4 slots gives 6 > 4, so the array
    // becomes 6 and the second query fits.
    m_fds.resize(std::max<std::size_t>(m_fds.size(), 4));
    for (;;) {
        gint const count = g_main_context_query(m_context, m_priority, &timeout_ms, m_fds.data(), static_cast<gint>(m_fds.size()));
        if (static_cast<std::size_t>(count) <= m_fds.size()) {
            m_fds.resize(static_cast<std::size_t>(count));
            break;
        }
        m_fds.resize(static_cast<std::size_t>(count));
    }
    for (GPollFD const& fd : m_fds)
        fds.push_back(pollfd { fd.fd, static_cast<short>(fd.events), 0 });
    m_prepared = true;
    // 0 when a source is already ready, so the caller's wait does not block.
    return ready ? 0 : timeout_ms;
}

void GMainContextWait::dispatch(std::span<pollfd const> fds)
{
    if (!m_prepared)
        return;
    m_prepared = false;
    // Matched by position, up to the shorter of the two lists.
    for (std::size_t i = 0; i < m_fds.size() && i < fds.size(); ++i)
        m_fds[i].revents = static_cast<gushort>(fds[i].revents);
    if (g_main_context_check(m_context, m_priority, m_fds.data(), static_cast<gint>(m_fds.size())))
        g_main_context_dispatch(m_context);
}

}
