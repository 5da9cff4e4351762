// A tray for tests: owns org.kde.StatusNotifierWatcher on the session bus,
// says that a host is registered, and reads the registered item and its
// D-Bus menu on request. Lines it prints:
//   ready                      it owns the watcher's name
//   registered <service>       an item registered
// Commands on standard input, one line each, answered by one line:
//   item       -> item {"id", "title", "status", "tooltip", "iconSizes", "itemIsMenu", "menu"}
//   layout     -> layout {"id", "props", "children"} (the menu's whole tree)
//   click <n>  -> clicked       (the menu's "clicked" event on entry n)
// A failure answers "error <text>". Ends when its standard input closes.
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

using nlohmann::json;

// on_bus registers interfaces[0] of this XML at /StatusNotifierWatcher; on_call answers its
// methods and on_property its properties.
constexpr char const* xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Set by on_bus; call() sends every request to the item over this connection.
GDBusConnection* g_connection = nullptr;
// Empty until the first registration, and answer refuses every command while it is. A later
// registration replaces the earlier item.
std::string g_item_bus;
std::string g_item_path = "/StatusNotifierItem";

// Flushed at once, so a test reading the pipe sees each line as it is printed.
void say(std::string const& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Every method except RegisterStatusNotifierItem, RegisterStatusNotifierHost included, gets an
// empty reply and changes nothing.
void on_call(GDBusConnection* connection, char const* sender, char const*, char const*, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    std::string const name(method);
    if (name == "RegisterStatusNotifierItem") {
        char const* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        std::string const s(service);
        // A path names an item of the caller; a name, an item at the usual path.
        if (!s.empty() && s[0] == '/') {
            g_item_bus = sender;
            g_item_path = s;
        } else {
            g_item_bus = s;
            g_item_path = "/StatusNotifierItem";
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The signal carries bus and path joined, e.g. ":1.42/StatusNotifierItem"; the printed
        // line has the bus alone.
        g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
            g_variant_new("(s)", (g_item_bus + g_item_path).c_str()), nullptr);
        say("registered " + g_item_bus);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// A host always reads as registered, so items register even with no real tray. Every other
// property, ProtocolVersion included, is 0.
GVariant* on_property(GDBusConnection*, char const*, char const*, char const*, char const* name, GError**, gpointer)
{
    std::string const n(name);
    if (n == "RegisteredStatusNotifierItems") {
        std::string const item = g_item_bus + g_item_path;
        char const* items[] = { item.c_str(), nullptr };
        // An empty list until an item registers, then that one item.
        return g_item_bus.empty() ? g_variant_new_strv(nullptr, 0) : g_variant_new_strv(items, 1);
    }
    if (n == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(TRUE);
    return g_variant_new_int32(0);
}

GDBusInterfaceVTable const vtable { on_call, on_property, nullptr, { nullptr } };

// Strings, booleans and int32 become plain JSON values. Any other type becomes GVariant's text
// form with its type, e.g. a uint32 5 becomes "uint32 5".
json value_of(GVariant* value)
{
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return g_variant_get_string(value, nullptr);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        return static_cast<bool>(g_variant_get_boolean(value));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
        return g_variant_get_int32(value);
    gchar* text = g_variant_print(value, TRUE);
    json out = text;
    g_free(text);
    return out;
}

// Turns a dbusmenu node (id, properties, children wrapped in variants) into JSON, recursing into
// each child, so the result holds the whole subtree.
json node_of(GVariant* node)
{
    gint32 id = 0;
    GVariantIter* props = nullptr;
    GVariantIter* children = nullptr;
    g_variant_get(node, "(ia{sv}av)", &id, &props, &children);
    json out = { { "id", id }, { "props", json::object() }, { "children", json::array() } };
    char const* key = nullptr;
    GVariant* value = nullptr;
    // g_variant_iter_loop frees the value of the previous round itself, so nothing is unreferenced
    // inside the loop.
    while (g_variant_iter_loop(props, "{&sv}", &key, &value))
        out["props"][key] = value_of(value);
    GVariant* child = nullptr;
    while (g_variant_iter_loop(children, "v", &child))
        out["children"].push_back(node_of(child));
    g_variant_iter_free(props);
    g_variant_iter_free(children);
    return out;
}

// A blocking call to the registered item with a 5000 ms timeout. On failure it answers nullptr and
// leaves the GError's message, or "no reply", in error.
GVariant* call(char const* path, char const* interface, char const* method, GVariant* parameters, std::string& error)
{
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(g_connection, g_item_bus.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (!reply) {
        error = failure ? failure->message : "no reply";
        if (failure)
            g_error_free(failure);
    }
    return reply;
}

// Properties.Get on the item's interface, unwrapped from its variant; the caller owns the value it
// answers. On failure it answers nullptr with error set.
GVariant* item_property(char const* name, std::string& error)
{
    GVariant* reply = call(g_item_path.c_str(), "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), error);
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// g_variant_get_string also reads an object path, which is what the Menu property holds. An empty
// path means the read failed and error says why.
std::string menu_path(std::string& error)
{
    GVariant* menu = item_property("Menu", error);
    if (!menu)
        return {};
    std::string path = g_variant_get_string(menu, nullptr);
    g_variant_unref(menu);
    return path;
}

void answer(std::string const& command)
{
    if (g_item_bus.empty()) {
        say("error no item registered");
        return;
    }
    std::string error;
    if (command == "item") {
        json out;
        // The key is the name with its first letter lowered: "Id" gives "id" and "Title" gives
        // "title".
        for (char const* name : { "Id", "Title", "Status" }) {
            GVariant* value = item_property(name, error);
            if (!value) {
                say("error " + error);
                return;
            }
            out[std::string(1, static_cast<char>(g_ascii_tolower(name[0]))) + (name + 1)] = value_of(value);
            g_variant_unref(value);
        }
        GVariant* tooltip = item_property("ToolTip", error);
        // Each read runs only if the one before it succeeded, so a null is_menu means one of the
        // three failed, and error holds that failure's message.
        GVariant* pixmaps = tooltip ? item_property("IconPixmap", error) : nullptr;
        GVariant* is_menu = pixmaps ? item_property("ItemIsMenu", error) : nullptr;
        if (!is_menu) {
            say("error " + error);
            return;
        }
        char const* title = nullptr;
        // A tooltip is (icon name, pixmaps, title, description); only the title is kept.
        g_variant_get(tooltip, "(&sa(iiay)&ss)", nullptr, nullptr, &title, nullptr);
        out["tooltip"] = title;
        out["iconSizes"] = json::array();
        GVariantIter iter;
        g_variant_iter_init(&iter, pixmaps);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* bytes = nullptr;
        while (g_variant_iter_loop(&iter, "(ii@ay)", &width, &height, &bytes)) {
            // A pixmap counts as whole when it has four bytes per pixel. A 16×16 pixmap needs 1024
            // bytes to report 16; any other size reports -1.
            bool const whole = g_variant_get_size(bytes) == static_cast<gsize>(width) * height * 4;
            out["iconSizes"].push_back(whole ? width : -1);
        }
        out["itemIsMenu"] = static_cast<bool>(g_variant_get_boolean(is_menu));
        // Here a failed Menu read only leaves "menu" empty; the item answer still goes out.
        out["menu"] = menu_path(error);
        g_variant_unref(tooltip);
        g_variant_unref(pixmaps);
        g_variant_unref(is_menu);
        say("item " + out.dump());
        return;
    }
    if (command == "layout") {
        std::string const path = menu_path(error);
        // Parent 0 with depth -1 and no property names asks for the whole tree from the root, with
        // every property.
        GVariant* reply = path.empty() ? nullptr : call(path.c_str(), "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), error);
        if (!reply) {
            say("error " + error);
            return;
        }
        guint32 revision = 0;
        GVariant* layout = nullptr;
        // The layout's revision is read but not reported.
        g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
        say("layout " + node_of(layout).dump());
        g_variant_unref(layout);
        g_variant_unref(reply);
        return;
    }
    if (command.rfind("click ", 0) == 0) {
        std::string const path = menu_path(error);
        // The text after "click " is parsed as the entry id, so "click 3" clicks entry 3.
        int const id = std::stoi(command.substr(6));
        // An Event call for entry id with the "clicked" event, an int32 0 as its data and
        // timestamp 0.
        GVariant* reply = path.empty() ? nullptr : call(path.c_str(), "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), error);
        if (!reply) {
            say("error " + error);
            return;
        }
        g_variant_unref(reply);
        say("clicked");
        return;
    }
    say("error unknown command " + command);
}

// Reads one line on each wake-up. End of input or a read error quits the main loop and removes the
// watch, which ends the process.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer loop)
{
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }
    if (line) {
        std::string command(line, length);
        g_free(line);
        // Trailing "\n" and "\r" are stripped, and empty lines get no answer.
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (!command.empty())
            answer(command);
    }
    return G_SOURCE_CONTINUE;
}

// The object is registered as soon as the connection exists, before the name is owned, so a caller
// that sees "ready" already finds it.
void on_bus(GDBusConnection* connection, char const*, gpointer)
{
    g_connection = connection;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
}

// "ready" is printed only once the watcher's name is owned.
void on_name(GDBusConnection*, char const*, gpointer) { say("ready"); }

// With DO_NOT_QUEUE, a name someone else owns is lost at once rather than waited for, and the
// process exits with status 1.
void on_name_lost(GDBusConnection*, char const*, gpointer)
{
    std::fprintf(stderr, "tray host: the watcher's name is taken\n");
    std::exit(1);
}

}

int main()
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus, on_name, on_name_lost, nullptr, nullptr);
    // File descriptor 0 is standard input, the command stream.
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, loop);
    g_main_loop_run(loop);
    // Reached only after standard input closes, so the status is 0.
    return 0;
}
