// A Secret Service that never answers: it owns org.freedesktop.secrets on the
// session bus and drops every method call sent to it, as a keyring waiting on
// an unlock prompt nobody answers would. Prints "ready" once the name is ours.

#include <gio/gio.h>

#include <cstdio>

namespace {

GDBusMessage* drop_method_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

void on_acquired(GDBusConnection*, gchar const*, gpointer)
{
    std::puts("ready");
    std::fflush(stdout);
}

void on_lost(GDBusConnection*, gchar const* name, gpointer loop)
{
    std::fprintf(stderr, "secret-service-stub: could not own %s\n", name);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}

int main()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "secret-service-stub: no session bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_dbus_connection_add_filter(bus, drop_method_calls, nullptr, nullptr);
    guint const owner = g_bus_own_name_on_connection(bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired, on_lost, loop, nullptr);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    return 1;
}
