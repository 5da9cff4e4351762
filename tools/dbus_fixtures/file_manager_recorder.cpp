// A file manager for tests: owns org.freedesktop.FileManager1 on the session
// bus and appends each call it is sent to the file named by its argument, as
// one JSON line {"method", "uris", "startupId"}, before answering it. Prints
// "ready" once it owns the name; ends when its standard input closes.
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char const* xml = R"xml(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";

char const* g_record = nullptr;

void on_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    GVariantIter* uris = nullptr;
    char const* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    nlohmann::json line = { { "method", method }, { "uris", nlohmann::json::array() }, { "startupId", startup } };
    char const* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
        line["uris"].push_back(uri);
    g_variant_iter_free(uris);
    // Written whole before the answer, so that a caller that got its answer
    // finds the line.
    std::FILE* out = std::fopen(g_record, "a");
    if (!out) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot open the record");
        return;
    }
    std::fprintf(out, "%s\n", line.dump().c_str());
    std::fclose(out);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, { nullptr } };

void on_bus(GDBusConnection* connection, char const*, gpointer)
{
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, char const*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, char const*, gpointer)
{
    std::fprintf(stderr, "file manager recorder: the name is taken\n");
    std::exit(1);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer loop)
{
    char buffer[256];
    gsize read = 0;
    GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
        return 2;
    }
    g_record = argv[1];
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus, on_name, on_name_lost, nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, loop);
    g_main_loop_run(loop);
    return 0;
}
