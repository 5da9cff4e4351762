// A notification server for tests: owns org.freedesktop.Notifications on the
// session bus and prints each notification it is sent as one JSON line
// {"app", "summary", "body", "desktopEntry"}. "ready" once it owns the name.
// With --body-markup it says that it reads bodies as markup. Ends when its
// standard input closes.
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char const* xml = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

bool g_body_markup = false;
guint32 g_next_id = 1;

void on_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    std::string const name(method);
    if (name == "GetCapabilities") {
        char const* with_markup[] = { "body", "body-markup", nullptr };
        char const* plain[] = { "body", nullptr };
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", g_body_markup ? with_markup : plain));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "tovrelin-notification-recorder", "tovrelin", "1", "1.2"));
    } else if (name == "Notify") {
        char const* app = nullptr;
        char const* summary = nullptr;
        char const* body = nullptr;
        GVariant* hints = nullptr;
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, nullptr, nullptr, &summary, &body, nullptr, &hints, nullptr);
        nlohmann::json line = { { "app", app }, { "summary", summary }, { "body", body }, { "desktopEntry", nullptr } };
        char const* entry = nullptr;
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry))
            line["desktopEntry"] = entry;
        g_variant_unref(hints);
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", g_next_id++));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, { nullptr } };

void on_bus(GDBusConnection* connection, char const*, gpointer)
{
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, char const*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, char const*, gpointer)
{
    std::fprintf(stderr, "notification recorder: the name is taken\n");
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
    for (int i = 1; i < argc; ++i)
        g_body_markup = g_body_markup || std::strcmp(argv[i], "--body-markup") == 0;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus, on_name, on_name_lost, nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, loop);
    g_main_loop_run(loop);
    return 0;
}
