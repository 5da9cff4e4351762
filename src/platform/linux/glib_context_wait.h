#pragma once

#include <glib.h>

#include <poll.h>

#include <span>
#include <vector>

namespace tovrelin::platform::linux_glib {

// One iteration of a GLib main context split around an outside wait, so
// that an owner thread waits on the context's descriptors (its D-Bus
// connection, its wake-up descriptor) together with its own task queue.
// Owner thread only; the context must be its thread-default context (or be
// acquired by it) across prepare() and dispatch().
class GMainContextWait {
public:
    explicit GMainContextWait(GMainContext* context)
        : m_context(context)
    {
    }

    // Prepares the context's sources and adds its descriptors; answers the
    // wait the sources allow (-1: none, 0: one is ready now).
    int prepare(std::vector<pollfd>& fds);

    // After the wait: `fds` begins with the descriptors prepare() added.
    // Dispatches the sources that are ready.
    void dispatch(std::span<pollfd const> fds);

private:
    GMainContext* m_context;
    std::vector<GPollFD> m_fds;
    gint m_priority = 0;
    bool m_prepared = false;
};

}
