// A notification server for tests: owns org.freedesktop.Notifications on the
// session bus and prints each notification it is sent as one JSON line
// {"app", "summary", "body", "desktopEntry"}. "ready" once it owns the name.
// With --body-markup it says that it reads bodies as markup. Ends when its
// standard input closes.
#include "bus_service.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// GDBus checks each incoming call against these signatures before on_call runs, so a Notify that
// reaches it always has the eight arguments its format string expects.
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

// Set once in main before the loop runs; it decides whether GetCapabilities lists "body-markup".
bool g_body_markup = false;
// Each Notify answers the next id, so the first answers 1 and the second 2; replaces_id is
// skipped, so a replacement still gets a new id.
guint32 g_next_id = 1;

void on_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    std::string const name(method);
    if (name == "GetCapabilities") {
        // Both lists end in nullptr, as the "^as" format needs.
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
        // The "&s" strings borrow from parameters and need no freeing; each nullptr skips an
        // argument; "@a{sv}" hands over a reference to hints, dropped below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, nullptr, nullptr, &summary, &body, nullptr, &hints, nullptr);
        // desktopEntry stays JSON null unless the hints carry "desktop-entry".
        nlohmann::json line = { { "app", app }, { "summary", summary }, { "body", body }, { "desktopEntry", nullptr } };
        char const* entry = nullptr;
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry))
            line["desktopEntry"] = entry;
        g_variant_unref(hints);
        std::printf("%s\n", line.dump().c_str());
        // Flushed before the reply, so a test that already holds the id also finds the line.
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", g_next_id++));
    } else {
        // CloseNotification and any other method get an empty reply, and no signal follows.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, { nullptr } };

}

int main(int argc, char** argv)
{
    // Any argument equal to "--body-markup" turns markup on; every other argument is ignored.
    for (int i = 1; i < argc; ++i)
        g_body_markup = g_body_markup || std::strcmp(argv[i], "--body-markup") == 0;
    return tovrelin::fixtures::serve_on_session_bus({ "org.freedesktop.Notifications", "/org/freedesktop/Notifications", xml, &vtable, "notification recorder" });
}
