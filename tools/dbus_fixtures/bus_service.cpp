/*
 * Serves one object on the session bus until standard input closes. serve_on_session_bus asks for
 * the name: when the connection comes up, on_bus registers the object, then on_name prints "ready"
 * so a parent process can wait for it. A watch on descriptor 0 ends the loop at end of file or
 * error. The BusService is passed as user data to the callbacks, so it must outlive the loop.
 */
#include "bus_service.h"

#include <cstdio>
#include <cstdlib>

namespace tovrelin::fixtures {

namespace {

void on_bus(GDBusConnection* connection, char const*, gpointer data)
{
    auto const* service = static_cast<BusService const*>(data);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(service->xml, nullptr);
    // Only the first interface in the XML is exported, with the caller's vtable.
    g_dbus_connection_register_object(connection, service->object_path, node->interfaces[0], service->vtable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, char const*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, char const*, gpointer data)
{
    std::fprintf(stderr, "%s: the name is taken\n", static_cast<BusService const*>(data)->who);
    std::exit(1);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer loop)
{
    char buffer[256];
    gsize read = 0;
    // The bytes read are thrown away; the read only detects end of file or error.
    GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}

int serve_on_session_bus(BusService const& service)
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // DO_NOT_QUEUE means a name already owned fails at once, so on_name_lost exits with 1 instead
    // of waiting in line.
    g_bus_own_name(G_BUS_TYPE_SESSION, service.bus_name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus, on_name, on_name_lost, const_cast<BusService*>(&service), nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, loop);
    g_main_loop_run(loop);
    return 0;
}

}
