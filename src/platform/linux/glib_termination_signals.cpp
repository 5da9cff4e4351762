#include "platform/termination_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace tovrelin::platform {

void on_termination_signals(std::function<void()> handler)
{
    // Owned by the two sources for the life of the process.
    auto* shared = new std::function<void()>(std::move(handler));
    auto dispatch = [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, dispatch, shared);
    g_unix_signal_add(SIGINT, dispatch, shared);
}

}
